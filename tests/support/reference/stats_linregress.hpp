#pragma once
// Plain straight-line fits and moments of zel::stats, step by step in their documented order,
// one point at a time: the oracle of the stats differential tests.

#include <vector>

#include "zel/stats/linregress.hpp"
#include "zel/stats/moments.hpp"

namespace zel_test::reference {

/// zel::stats::linregress on valid data (equal lengths >= 2, finite, x with spread).
zel::stats::LinregressResult linregress(const std::vector<double>& x, const std::vector<double>& y,
                                        zel::stats::Alternative alternative);

/// zel::stats::weighted_linregress on valid data.
zel::stats::WeightedLinregressResult weighted_linregress(const std::vector<double>& x,
                                                         const std::vector<double>& y,
                                                         const std::vector<double>& sigma,
                                                         bool absolute_sigma);

/// zel::stats::moments on valid data (>= 2 finite values with a variance).
zel::stats::MomentsResult moments(const std::vector<double>& data);

}  // namespace zel_test::reference
