#pragma once
// The straight-line fits and moments with the instruction set of their passes named, so that a
// test can run every version this processor has (the public functions use best_isa()).

#include <span>

#include "zel/stats/internal/pairwise_sums.hpp"
#include "zel/stats/linregress.hpp"
#include "zel/stats/moments.hpp"

namespace zel::stats::internal {

/// linregress with its pass compiled for isa (which the processor must support).
LinregressResult linregress_with(Isa isa, std::span<const double> x, std::span<const double> y,
                                 Alternative alternative);

/// weighted_linregress with its pass compiled for isa.
WeightedLinregressResult weighted_linregress_with(Isa isa, std::span<const double> x,
                                                  std::span<const double> y,
                                                  std::span<const double> sigma,
                                                  bool absolute_sigma);

/// moments with its passes compiled for isa.
MomentsResult moments_with(Isa isa, std::span<const double> data);

}  // namespace zel::stats::internal
