#pragma once
/// zel: the whole public layer.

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
