#pragma once
// The plain Levenberg-Marquardt step, the oracle of the library's LevenbergMarquardtStep: one
// routine that initialises, forms and solves the damped system, tries the step and accepts or
// rejects it, or on the final call inverts the curvature, with no fused accumulation, no
// increment-only solve and no deferred copies.

#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"

namespace zel_test::reference {

/// y = model(x; a) with derivs[k] = dy/da[k].
using ModelFunction = void (*)(double x, const ZELVec<double>& a, double& y,
                               ZELVec<double>& derivs);

/// The state of one fit between its steps.
struct LmWorkspace {
  explicit LmWorkspace(int M) : trial(M), gradient(M), step(M), stepMatrix(M, 1) {}

  double previousChiSquare = 0;  ///< chi-square at the accepted parameters
  int freeCount = 0;             ///< F, counted on the initialising call
  ZELVec<double> trial;          ///< trial parameters (M)
  ZELVec<double> gradient;       ///< gradient at the accepted parameters (first F)
  ZELVec<double> step;           ///< increment (first F); scratch for the trial gradient
  ZELMat<double> stepMatrix;     ///< M x 1 right-hand side and solution
};

/// Chi-square, the packed F x F curvature and the F-element gradient at params.
void AccumulateCurvature(const ZELVec<double>& x, const ZELVec<double>& y,
                         const ZELVec<double>& sigma, const ZELVec<double>& params,
                         const ZELVec<bool>& freeMask, ZELMat<double>& curvature,
                         ZELVec<double>& gradient, double& chiSquare, ModelFunction model);

/// Spreads the freeCount x freeCount block over the M x M matrix, zeros for fixed parameters.
/// Throws std::out_of_range, before any write, when the count or the matrix does not fit the mask.
void ExpandCovariance(ZELMat<double>& matrix, const ZELVec<bool>& freeMask, int freeCount);

/// One step: lambda < 0 initialises, lambda > 0 steps, lambda = 0 is the covariance call.
/// Throws ExcZel "LevenbergMarquardtStep: no free parameter" when F is 0, and whatever the model
/// or the elimination throws.
void LevenbergMarquardtStep(const ZELVec<double>& x, const ZELVec<double>& y,
                            const ZELVec<double>& sigma, ZELVec<double>& params,
                            const ZELVec<bool>& freeMask, ZELMat<double>& covariance,
                            ZELMat<double>& curvature, double& chiSquare, ModelFunction model,
                            double& lambda, LmWorkspace& workspace);

}  // namespace zel_test::reference
