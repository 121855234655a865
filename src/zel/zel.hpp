#pragma once
/// zel: every public header. The compatibility layer (ZelLibNet::..., Qor::ZelLib::...) and the
/// modern layer (zel::signal, zel::fit, zel::stats).

// Compatibility layer.
#include "zel/api/c_mk_filter_net.hpp"
#include "zel/api/exception_prefixes.hpp"
#include "zel/api/fit_result_net.hpp"
#include "zel/api/fit_start_parameters_net.hpp"
#include "zel/api/harmonic_regression_result_net.hpp"
#include "zel/api/mk_filter_net.hpp"
#include "zel/api/optimal_harmonic_sampling.hpp"
#include "zel/api/platform.hpp"
#include "zel/api/zel_filter_net.hpp"
#include "zel/api/zel_fit_net.hpp"

// Modern layer.
#include "zel/core/numeric_error.hpp"
#include "zel/fit/fit_many.hpp"
#include "zel/fit/sigmoid_fit.hpp"
#include "zel/signal/design.hpp"
#include "zel/signal/filtering.hpp"
#include "zel/signal/frequency_response.hpp"
#include "zel/signal/savgol_filter.hpp"
#include "zel/signal/sos_filter.hpp"
#include "zel/special/beta.hpp"
#include "zel/special/gamma.hpp"
#include "zel/stats/cosinor.hpp"
#include "zel/stats/linregress.hpp"
