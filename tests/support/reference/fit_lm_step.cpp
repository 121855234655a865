// The Levenberg-Marquardt step in the order of its algorithm, one numbered block per step.

#include "support/reference/fit_lm_step.hpp"

#include <stdexcept>
#include <utility>

#include "support/reference/fit_gaussj.hpp"
#include "zel/core/exc_zel.hpp"

namespace zel_test::reference {

void AccumulateCurvature(const ZELVec<double>& x, const ZELVec<double>& y,
                         const ZELVec<double>& sigma, const ZELVec<double>& params,
                         const ZELVec<bool>& freeMask, ZELMat<double>& curvature,
                         ZELVec<double>& gradient, double& chiSquare, ModelFunction model) {
  const int N = x.size();
  const int M = params.size();
  // 1. Derivatives of one point; a model that writes none leaves zeros.
  ZELVec<double> derivs(M);
  for (int l = 0; l < M; ++l)
    derivs[l] = 0;
  // 2. F, counted again.
  int F = 0;
  for (int l = 0; l < M; ++l)
    if (freeMask[l]) ++F;
  // 3.-4. Clear the lower triangle, the gradient and chi-square.
  for (int j = 0; j < F; ++j) {
    for (int k = 0; k <= j; ++k)
      curvature[j][k] = 0;
    gradient[j] = 0;
  }
  chiSquare = 0;
  // 5. Sum over the points: curvature d_j d_k / sigma^2, gradient (y - model) d_j / sigma^2,
  //    chi-square (y - model)^2 / sigma^2, packed over the free parameters.
  for (int i = 0; i < N; ++i) {
    double ymod = 0;
    model(x[i], params, ymod, derivs);
    const double w = 1 / (sigma[i] * sigma[i]);
    const double dy = y[i] - ymod;
    int j = 0;
    for (int l = 0; l < M; ++l) {
      if (freeMask[l]) {
        const double wt = derivs[l] * w;
        int k = 0;
        for (int m = 0; m <= l; ++m) {
          if (freeMask[m]) {
            curvature[j][k] = wt * derivs[m] + curvature[j][k];
            k = k + 1;
          }
        }
        gradient[j] = wt * dy + gradient[j];
        j = j + 1;
      }
    }
    chiSquare = dy * dy * w + chiSquare;
  }
  // 6. Mirror the lower triangle.
  for (int j = 1; j < F; ++j)
    for (int k = 0; k < j; ++k)
      curvature[k][j] = curvature[j][k];
}

void ExpandCovariance(ZELMat<double>& matrix, const ZELVec<bool>& freeMask, int freeCount) {
  const int M = freeMask.size();
  int free = 0;
  for (int j = 0; j < M; ++j)
    if (freeMask[j]) ++free;
  if (free > freeCount || freeCount > M || matrix.rows() < M || matrix.cols() < M)
    throw std::out_of_range("ExpandCovariance: freeCount or the matrix does not fit freeMask");
  // 1. Zero the rows and columns beyond the packed block.
  for (int i = freeCount; i < M; ++i) {
    for (int j = 0; j <= i; ++j) {
      matrix[j][i] = 0;
      matrix[i][j] = 0;
    }
  }
  // 2. From the last parameter down, move packed column and row k to parameter j.
  int k = freeCount - 1;
  for (int j = M - 1; j >= 0; --j) {
    if (freeMask[j]) {
      for (int i = 0; i < M; ++i)
        std::swap(matrix[i][k], matrix[i][j]);
      for (int i = 0; i < M; ++i)
        std::swap(matrix[k][i], matrix[j][i]);
      k = k - 1;
    }
  }
}

void LevenbergMarquardtStep(const ZELVec<double>& x, const ZELVec<double>& y,
                            const ZELVec<double>& sigma, ZELVec<double>& params,
                            const ZELVec<bool>& freeMask, ZELMat<double>& covariance,
                            ZELMat<double>& curvature, double& chiSquare, ModelFunction model,
                            double& lambda, LmWorkspace& workspace) {
  const int M = params.size();
  // 1. Initialisation.
  if (lambda < 0) {
    int count = 0;
    for (int l = 0; l < M; ++l)
      if (freeMask[l]) ++count;
    if (count == 0) ThrowNumericError("LevenbergMarquardtStep: no free parameter");
    workspace.freeCount = count;
    lambda = 0.001;
    AccumulateCurvature(x, y, sigma, params, freeMask, curvature, workspace.gradient, chiSquare,
                        model);
    workspace.previousChiSquare = chiSquare;
    for (int l = 0; l < M; ++l)
      workspace.trial[l] = params[l];
  } else if (workspace.freeCount <= 0) {
    ThrowNumericError("LevenbergMarquardtStep: no free parameter");
  }
  const int F = workspace.freeCount;
  // 2. The temporary F x F matrix.
  ZELMat<double> T(F, F);
  // 3. Damped system: covariance = curvature with its diagonal times 1 + lambda; T a copy of
  //    it; right-hand side the gradient.
  for (int j = 0; j < F; ++j) {
    for (int k = 0; k < F; ++k)
      covariance[j][k] = curvature[j][k];
    covariance[j][j] = curvature[j][j] * (1 + lambda);
    for (int k = 0; k < F; ++k)
      T[j][k] = covariance[j][k];
    workspace.stepMatrix[j][0] = workspace.gradient[j];
  }
  // 4. Solve; T becomes the inverse.
  gaussj(T, workspace.stepMatrix);
  // 5. The inverse into covariance, the solution into step.
  for (int j = 0; j < F; ++j) {
    for (int k = 0; k < F; ++k)
      covariance[j][k] = T[j][k];
    workspace.step[j] = workspace.stepMatrix[j][0];
  }
  // 6. Final call: spread the covariance and the curvature over the M parameters.
  if (lambda == 0) {
    ExpandCovariance(covariance, freeMask, workspace.freeCount);
    ExpandCovariance(curvature, freeMask, workspace.freeCount);
    return;
  }
  // 7. Trial point.
  int j = 0;
  for (int l = 0; l < M; ++l) {
    if (freeMask[l]) {
      workspace.trial[l] = params[l] + workspace.step[j];
      j = j + 1;
    }
  }
  // 8. Trial curvature into covariance, trial gradient into step.
  AccumulateCurvature(x, y, sigma, workspace.trial, freeMask, covariance, workspace.step, chiSquare,
                      model);
  // 9. Accept a strictly smaller chi-square, else reject.
  if (workspace.previousChiSquare > chiSquare) {
    lambda = lambda * 0.1;
    workspace.previousChiSquare = chiSquare;
    for (int r = 0; r < F; ++r) {
      for (int k = 0; k < F; ++k)
        curvature[r][k] = covariance[r][k];
      workspace.gradient[r] = workspace.step[r];
    }
    for (int l = 0; l < M; ++l)
      params[l] = workspace.trial[l];
  } else {
    lambda = lambda * 10;
    chiSquare = workspace.previousChiSquare;
  }
}

}  // namespace zel_test::reference
