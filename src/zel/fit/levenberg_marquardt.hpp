#pragma once
/// Levenberg-Marquardt minimisation of chi-square, one step per call, with parameters held fixed
/// through a mask, and Gauss-Jordan elimination with full pivoting.
///
/// Only the F free parameters (nonzero mask entries) enter the algebra: the curvature matrix,
/// gradient and increment are packed in the upper-left F x F block / first F entries, in
/// parameter index order. ZELVec and ZELMat are unchecked: the caller keeps every container at
/// least as large as documented.

#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/fit/model_functions.hpp"

/// Working state of one fit of M parameters, from its initialising step to its final step.
/// Besides the accepted state it holds every scratch array a step needs, sized once here, so a
/// step allocates nothing. One workspace per fit in progress; fits with different workspaces
/// are independent.
struct LmWorkspace {
  /// Allocates the state of a fit of M >= 1 parameters; throws std::bad_alloc otherwise.
  explicit LmWorkspace(int M);

  LmWorkspace(const LmWorkspace&) = delete;
  LmWorkspace& operator=(const LmWorkspace&) = delete;

  double previousChiSquare = 0;  ///< chi-square at the accepted parameters
  int freeCount = 0;             ///< F, counted on the initialising step
  ZELVec<double> trial;          ///< trial parameters (M)
  ZELVec<double> gradient;       ///< gradient at the accepted parameters (first F entries)
  ZELVec<double> step;        ///< increment of the free parameters; scratch for the trial gradient
  ZELMat<double> stepMatrix;  ///< M x 1 right-hand side and solution of the elimination

  // Scratch of one step.
  ZELMat<double> damped;     ///< M x M; its upper-left F x F block is the damped system
  ZELVec<double> derivs;     ///< model derivatives at one point (M)
  ZELVec<int> pivotColumns;  ///< elimination bookkeeping (M each)
  ZELVec<int> pivotRows;
  ZELVec<int> pivotUses;
};

/// One Levenberg-Marquardt step on the N = x.size() points (x[i], y[i]) with standard
/// deviations sigma[i], over the M = params.size() parameters.
///
/// lambda < 0 initialises the workspace (F, lambda = 0.001, curvature and chi-square at params)
/// and takes the first step; lambda > 0 takes one step: the damped system (curvature with its
/// diagonal times 1 + lambda) is solved for the increment, the trial point accepted when its
/// chi-square is strictly smaller (lambda * 0.1, params, curvature and chiSquare move) and
/// rejected otherwise (lambda * 10, chiSquare restored). lambda = 0 is the final call: covariance
/// becomes the inverse of the curvature, both spread to M x M with zero rows and columns for
/// fixed parameters; params and chiSquare stay. covariance and curvature are at least M x M,
/// workspace is sized for M and serves this fit only.
///
/// Throws ExcZel from the model or "gaussj: Singular Matrix", and ExcZel
/// "LevenbergMarquardtStep: no free parameter" when F is 0.
void LevenbergMarquardtStep(const ZELVec<double>& x, const ZELVec<double>& y,
                            const ZELVec<double>& sigma, ZELVec<double>& params,
                            const ZELVec<bool>& freeMask, ZELMat<double>& covariance,
                            ZELMat<double>& curvature, double& chiSquare, ModelFunction model,
                            double& lambda, LmWorkspace& workspace);

/// chi-square = sum (y - model)^2 / sigma^2 at params, the F x F curvature
/// sum d_j d_k / sigma^2 and the F-element gradient sum (y - model) d_j / sigma^2 over the free
/// parameters. chiSquare and the matrices hold partial sums if the model throws.
void AccumulateCurvature(const ZELVec<double>& x, const ZELVec<double>& y,
                         const ZELVec<double>& sigma, const ZELVec<double>& params,
                         const ZELVec<bool>& freeMask, ZELMat<double>& curvature,
                         ZELVec<double>& gradient, double& chiSquare, ModelFunction model);

/// AccumulateCurvature with caller scratch for the model derivatives, of M elements (the sigmoid
/// models write nothing into a derivative vector of another length).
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

namespace ZEL {

/// Solves a X = b by Gauss-Jordan elimination with full pivoting, in place: the n x n matrix a
/// (n = a.rows()) becomes its inverse, the n x m right-hand sides b (m = b.cols()) the
/// solutions. Throws ExcZel "gaussj: Singular Matrix" on an exactly zero pivot.
void gaussj(ZELMat<double>& a, ZELMat<double>& b);

/// gaussj on the upper-left n x n block of a and the first n rows of b, with caller scratch of
/// at least n elements in each integer vector; allocates nothing.
void gaussj(ZELMat<double>& a, ZELMat<double>& b, int n, ZELVec<int>& pivotColumns,
            ZELVec<int>& pivotRows, ZELVec<int>& pivotUses);

}  // namespace ZEL
