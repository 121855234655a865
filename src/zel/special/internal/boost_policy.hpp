#pragma once
// The Boost.Math policy of zel::special: no error handler ever throws or writes (each returns the
// value its case defines, and the callers settle the domain before calling), and doubles are
// evaluated in long double so that the prefactors x^a e^-x / Gamma(a) and x^a (1-x)^b / B(a, b),
// whose exponents reach hundreds, keep full double precision after rounding.

#include <boost/math/policies/policy.hpp>

namespace zel::special::internal {

namespace bmp = boost::math::policies;

using Policy =
    bmp::policy<bmp::domain_error<bmp::ignore_error>, bmp::pole_error<bmp::ignore_error>,
                bmp::overflow_error<bmp::ignore_error>, bmp::underflow_error<bmp::ignore_error>,
                bmp::denorm_error<bmp::ignore_error>, bmp::evaluation_error<bmp::ignore_error>,
                bmp::rounding_error<bmp::ignore_error>,
                bmp::indeterminate_result_error<bmp::ignore_error>, bmp::promote_double<true>,
                bmp::max_series_iterations<100000>, bmp::max_root_iterations<400>>;

}  // namespace zel::special::internal

namespace zel::special::internal {

/// As Policy, evaluated in double: for the few Boost.Math pieces that are accurate to about an
/// ulp in double already (Gamma(1 + a) - 1).
using DoublePolicy =
    bmp::policy<bmp::domain_error<bmp::ignore_error>, bmp::pole_error<bmp::ignore_error>,
                bmp::overflow_error<bmp::ignore_error>, bmp::underflow_error<bmp::ignore_error>,
                bmp::denorm_error<bmp::ignore_error>, bmp::evaluation_error<bmp::ignore_error>,
                bmp::rounding_error<bmp::ignore_error>,
                bmp::indeterminate_result_error<bmp::ignore_error>, bmp::promote_double<false>>;

}  // namespace zel::special::internal
