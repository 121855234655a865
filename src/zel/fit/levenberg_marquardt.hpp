#pragma once
/// Levenberg-Marquardt minimisation of chi-square, one step per call, with parameters held fixed
/// through a mask.
///
/// Only the F free parameters (nonzero mask entries) enter the algebra: the curvature matrix,
/// gradient and increment are packed in the upper-left F x F block / first F entries, in
/// parameter index order. ZELVec and ZELMat are unchecked: the caller keeps every container at
/// least as large as documented.

#include <memory>

#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/fit/gauss_jordan.hpp"
#include "zel/fit/model_functions.hpp"

namespace zel::fit {

namespace detail {
struct LmScratch;
}  // namespace detail

/// Working state of one fit of M parameters, from its initialising step to its final step.
/// Besides the accepted state it holds every scratch array a step needs, sized once here, so a
/// step allocates nothing. One workspace per fit in progress; fits with different workspaces
/// are independent and may run on different threads.
struct LmWorkspace {
  /// Allocates the state of a fit of M >= 1 parameters; throws std::bad_alloc otherwise.
  explicit LmWorkspace(int M);
  ~LmWorkspace();

  LmWorkspace(const LmWorkspace&) = delete;
  LmWorkspace& operator=(const LmWorkspace&) = delete;

  double previousChiSquare = 0;  ///< chi-square at the accepted parameters
  int freeCount = 0;             ///< F, counted on the initialising step
  ZELVec<double> trial;          ///< trial parameters (M)
  ZELVec<double> gradient;       ///< gradient at the accepted parameters (first F entries)
  ZELVec<double> step;        ///< increment of the free parameters; scratch for the trial gradient
  ZELMat<double> stepMatrix;  ///< M x 1 right-hand side and solution of the elimination

  /// The step's scratch (damped system, model derivatives, elimination bookkeeping).
  std::unique_ptr<detail::LmScratch> scratch;
};

/// One Levenberg-Marquardt step on the N = x.size() points (x[i], y[i]) with standard
/// deviations sigma[i], over the M = params.size() parameters, through the model pointer (the
/// general path; FitIOCurve takes an inlined step for its sigmoid models with the same bits).
///
/// lambda < 0 initialises the workspace (F, lambda = 0.001, curvature and chi-square at params)
/// and takes the first step; lambda > 0 takes one step: the damped system (curvature with its
/// diagonal times 1 + lambda) is solved for the increment, the trial point accepted when its
/// chi-square is strictly smaller (lambda * 0.1, params, curvature and chiSquare move) and
/// rejected otherwise (lambda * 10, chiSquare restored). lambda = 0 is the final call: covariance
/// becomes the inverse of the curvature, both spread to M x M with zero rows and columns for
/// fixed parameters; params, chiSquare and lambda stay. covariance and curvature are at least
/// M x M, workspace is sized for M and serves this fit only. While fitting, covariance holds
/// scratch values only. A NaN anywhere makes every later step a rejection (lambda grows tenfold
/// per call); nothing throws because of it.
///
/// Throws ExcZel "LevenbergMarquardtStep: no free parameter" when F is 0 (counted on the
/// initialising call), ExcZel "gaussj: Singular Matrix" on an exactly zero pivot (on any call,
/// the final one included: a parameter without influence on the model gives it on the first
/// call), and whatever the model throws (ExcZel for the sigmoid models' ranges). After such an
/// exception params and the accepted state are unchanged, but chiSquare, curvature and
/// covariance may hold the partial sums of an interrupted accumulation. On the final call,
/// std::out_of_range from ExpandCovariance when the mask now has more free entries than F.
void LevenbergMarquardtStep(const ZELVec<double>& x, const ZELVec<double>& y,
                            const ZELVec<double>& sigma, ZELVec<double>& params,
                            const ZELVec<bool>& freeMask, ZELMat<double>& covariance,
                            ZELMat<double>& curvature, double& chiSquare, ModelFunction model,
                            double& lambda, LmWorkspace& workspace);

/// chi-square = sum (y - model)^2 / sigma^2 at params, the F x F curvature
/// sum d_j d_k / sigma^2 and the F-element gradient sum (y - model) d_j / sigma^2 over the free
/// parameters, points in index order. Throws what the model throws; chiSquare and the matrices
/// then hold partial sums. Throws std::bad_alloc for its M-element derivative vector.
void AccumulateCurvature(const ZELVec<double>& x, const ZELVec<double>& y,
                         const ZELVec<double>& sigma, const ZELVec<double>& params,
                         const ZELVec<bool>& freeMask, ZELMat<double>& curvature,
                         ZELVec<double>& gradient, double& chiSquare, ModelFunction model);

/// AccumulateCurvature with caller scratch for the model derivatives, of M elements (the sigmoid
/// models write nothing into a derivative vector of another length); allocates nothing.
void AccumulateCurvature(const ZELVec<double>& x, const ZELVec<double>& y,
                         const ZELVec<double>& sigma, const ZELVec<double>& params,
                         const ZELVec<bool>& freeMask, ZELMat<double>& curvature,
                         ZELVec<double>& gradient, double& chiSquare, ModelFunction model,
                         ZELVec<double>& derivs);

/// Spreads the freeCount x freeCount block in the upper-left corner of the M x M matrix
/// (M = freeMask.size()) over the rows and columns of the free parameters, with zeros in the
/// rows and columns of the fixed ones. freeCount is the number of nonzero entries of freeMask.
/// Throws std::out_of_range, before any write, when freeMask has more nonzero entries than
/// freeCount, when freeCount exceeds M, or when the matrix is smaller than M x M.
void ExpandCovariance(ZELMat<double>& matrix, const ZELVec<bool>& freeMask, int freeCount);

}  // namespace zel::fit

using zel::fit::AccumulateCurvature;
using zel::fit::ExpandCovariance;
using zel::fit::LevenbergMarquardtStep;
using zel::fit::LmWorkspace;
