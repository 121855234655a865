#include "zel/fit/levenberg_marquardt.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "zel/core/exc_zel.hpp"
#include "zel/fit/model_point.hpp"

namespace {

const char kNoFreeParameter[] = "LevenbergMarquardtStep: no free parameter";

using PointKernel = void (*)(double x, double a0, double a1, double a2, double a3, double& y,
                             double* d);

// AccumulateCurvature for four free parameters and an inlined model: the sums are kept in
// locals, element by element in the same order, and stored at the end, or when the model
// throws, so that the caller then sees the partial sums as usual.
template <PointKernel Point>
void AccumulateFourFree(const ZELVec<double>& x, const ZELVec<double>& y,
                        const ZELVec<double>& sigma, const ZELVec<double>& params,
                        ZELMat<double>& curvature, ZELVec<double>& gradient, double& chiSquare) {
  const int N = x.size();
  const double a0 = params[0];
  const double a1 = params[1];
  const double a2 = params[2];
  const double a3 = params[3];
  double c[4][4] = {};
  double g[4] = {};
  double chi = 0;
  const auto store = [&] {
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k <= j; ++k)
        curvature[j][k] = c[j][k];
      gradient[j] = g[j];
    }
    chiSquare = chi;
  };
  try {
    for (int i = 0; i < N; ++i) {
      double ymod = 0;
      double d[4];
      Point(x[i], a0, a1, a2, a3, ymod, d);
      const double w = 1 / (sigma[i] * sigma[i]);
      const double dy = y[i] - ymod;
      for (int l = 0; l < 4; ++l) {
        const double wt = d[l] * w;
        for (int m = 0; m <= l; ++m)
          c[l][m] = wt * d[m] + c[l][m];
        g[l] = wt * dy + g[l];
      }
      chi = dy * dy * w + chi;
    }
  } catch (...) {
    store();
    throw;
  }
  store();
  for (int j = 1; j < 4; ++j)
    for (int k = 0; k < j; ++k)
      curvature[k][j] = curvature[j][k];
}

// The increment alone from the elimination of gaussj on a 4 x 4 system with one right-hand
// side: the same passes, pivot choices and operations, restricted to the columns not yet
// pivoted and the right-hand side, which are all that the choices and the solution depend on.
// The pivoted columns, which become the inverse, are not formed. Returns false, with a and b
// half eliminated, where the full elimination does more than this: a pass without a pivot
// candidate (it reuses the previous pivot) or a zero pivot (it throws).
bool SolveFour(ZELMat<double>& a, ZELMat<double>& b) {
  constexpr int n = 4;
  int uses[n] = {0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    double big = 0;
    int irow = -1;
    int icol = 0;
    for (int j = 0; j < n; ++j) {
      if (uses[j] == 1) continue;
      const double* row = a[j];
      for (int k = 0; k < n; ++k) {
        if (uses[k] == 0 && std::fabs(row[k]) >= big) {
          big = std::fabs(row[k]);
          irow = j;
          icol = k;
        }
      }
    }
    if (irow < 0) return false;
    if (irow != icol) {
      for (int l = 0; l < n; ++l)
        if (uses[l] == 0) std::swap(a[irow][l], a[icol][l]);
      std::swap(b[irow][0], b[icol][0]);
    }
    ++uses[icol];
    double* pivotRow = a[icol];
    if (pivotRow[icol] == 0) return false;
    const double pivinv = 1 / pivotRow[icol];
    for (int l = 0; l < n; ++l)
      if (uses[l] == 0) pivotRow[l] = pivotRow[l] * pivinv;
    const double pivotRhs = b[icol][0] * pivinv;
    b[icol][0] = pivotRhs;
    for (int r = 0; r < n; ++r) {
      if (r == icol) continue;
      double* row = a[r];
      const double d = row[icol];
      for (int l = 0; l < n; ++l)
        if (uses[l] == 0) row[l] = row[l] - pivotRow[l] * d;
      b[r][0] = b[r][0] - pivotRhs * d;
    }
  }
  return true;
}

}  // namespace

LmWorkspace::LmWorkspace(int M)
    : trial(M),
      gradient(M),
      step(M),
      stepMatrix(M, 1),
      damped(M, M),
      derivs(M),
      pivotColumns(M),
      pivotRows(M),
      pivotUses(M) {
  // A model that ignores a parameter vector of the wrong size writes no derivatives; they then
  // read as zeros instead of indeterminate values.
  for (int l = 0; l < M; ++l)
    derivs[l] = 0;
}

void LevenbergMarquardtStep(const ZELVec<double>& x, const ZELVec<double>& y,
                            const ZELVec<double>& sigma, ZELVec<double>& params,
                            const ZELVec<bool>& freeMask, ZELMat<double>& covariance,
                            ZELMat<double>& curvature, double& chiSquare, ModelFunction model,
                            double& lambda, LmWorkspace& workspace) {
  const int M = params.size();
  if (lambda < 0) {
    int count = 0;
    for (int l = 0; l < M; ++l)
      if (freeMask[l]) ++count;
    if (count == 0) ThrowNumericError(kNoFreeParameter);
    workspace.freeCount = count;
    lambda = 0.001;
    AccumulateCurvature(x, y, sigma, params, freeMask, curvature, workspace.gradient, chiSquare,
                        model, workspace.derivs);
    workspace.previousChiSquare = chiSquare;
    for (int l = 0; l < M; ++l)
      workspace.trial[l] = params[l];
  } else if (workspace.freeCount <= 0) {
    ThrowNumericError(kNoFreeParameter);
  }
  const int F = workspace.freeCount;
  ZELMat<double>& T = workspace.damped;
  ZELMat<double>& stepMatrix = workspace.stepMatrix;

  // The damped system goes into covariance, and from there into T, the copy gaussj inverts;
  // then T goes back into covariance. Each copy into covariance is made only where it is seen:
  // the damped system when gaussj fails, the inverse on the final call and, above the diagonal,
  // when the model fails in the trial accumulation, which otherwise overwrites it. A fitting
  // step with four free parameters needs only the increment; the inverse is then formed only
  // where it is seen.

  // Damped system: the curvature with its diagonal scaled by 1 + lambda; right-hand side the
  // gradient.
  const auto dampedCurvature = [&](ZELMat<double>& target) {
    for (int j = 0; j < F; ++j) {
      double* t = target[j];
      const double* curv = curvature[j];
      for (int k = 0; k < F; ++k)
        t[k] = k == j ? curv[k] * (1 + lambda) : curv[k];
    }
  };
  const auto dampedSystem = [&] {
    dampedCurvature(T);
    for (int j = 0; j < F; ++j)
      stepMatrix[j][0] = workspace.gradient[j];
  };
  bool inverted = false;
  const auto invert = [&] {
    dampedSystem();
    try {
      ZEL::gaussj(T, stepMatrix, F, workspace.pivotColumns, workspace.pivotRows,
                  workspace.pivotUses);
    } catch (...) {
      dampedCurvature(covariance);
      throw;
    }
    inverted = true;
  };
  if (lambda != 0 && F == 4 && stepMatrix.cols() == 1) {
    dampedSystem();
    if (!SolveFour(T, stepMatrix)) invert();
  } else {
    invert();
  }

  for (int j = 0; j < F; ++j)
    workspace.step[j] = stepMatrix[j][0];

  if (lambda == 0) {
    for (int j = 0; j < F; ++j)
      for (int k = 0; k < F; ++k)
        covariance[j][k] = T[j][k];
    ExpandCovariance(covariance, freeMask, workspace.freeCount);
    ExpandCovariance(curvature, freeMask, workspace.freeCount);
    return;
  }

  int count = 0;
  for (int l = 0, j = 0; l < M; ++l) {
    if (freeMask[l]) {
      workspace.trial[l] = params[l] + workspace.step[j];
      ++j;
      ++count;
    }
  }

  // Trial curvature into covariance, trial gradient into step. With as many free parameters as
  // counted on the first call the accumulation writes the whole F x F block, or on a model
  // failure its lower triangle; otherwise the inverse goes into covariance first.
  const bool sameBlock = count == F;
  if (!sameBlock && !inverted) invert();
  if (!sameBlock)
    for (int j = 0; j < F; ++j)
      for (int k = 0; k < F; ++k)
        covariance[j][k] = T[j][k];
  try {
    if (count == 4 && M == 4 && workspace.derivs.size() == 4 && model == &BoltzmannModel) {
      AccumulateFourFree<&zel::detail::BoltzmannPoint>(x, y, sigma, workspace.trial, covariance,
                                                       workspace.step, chiSquare);
    } else if (count == 4 && M == 4 && workspace.derivs.size() == 4 && model == &LogisticModel) {
      AccumulateFourFree<&zel::detail::LogisticPoint>(x, y, sigma, workspace.trial, covariance,
                                                      workspace.step, chiSquare);
    } else {
      AccumulateCurvature(x, y, sigma, workspace.trial, freeMask, covariance, workspace.step,
                          chiSquare, model, workspace.derivs);
    }
  } catch (...) {
    if (sameBlock) {
      // The elimination that gave the increment gives the inverse without failing.
      if (!inverted) invert();
      for (int j = 0; j < F; ++j)
        for (int k = j + 1; k < F; ++k)
          covariance[j][k] = T[j][k];
    }
    throw;
  }

  if (workspace.previousChiSquare > chiSquare) {
    lambda = lambda * 0.1;
    workspace.previousChiSquare = chiSquare;
    for (int j = 0; j < F; ++j) {
      double* curv = curvature[j];
      const double* cov = covariance[j];
      for (int k = 0; k < F; ++k)
        curv[k] = cov[k];
      workspace.gradient[j] = workspace.step[j];
    }
    for (int l = 0; l < M; ++l)
      params[l] = workspace.trial[l];
  } else {
    lambda = lambda * 10;
    chiSquare = workspace.previousChiSquare;
  }
}

void AccumulateCurvature(const ZELVec<double>& x, const ZELVec<double>& y,
                         const ZELVec<double>& sigma, const ZELVec<double>& params,
                         const ZELVec<bool>& freeMask, ZELMat<double>& curvature,
                         ZELVec<double>& gradient, double& chiSquare, ModelFunction model) {
  ZELVec<double> derivs(params.size());
  for (int l = 0; l < derivs.size(); ++l)
    derivs[l] = 0;
  AccumulateCurvature(x, y, sigma, params, freeMask, curvature, gradient, chiSquare, model, derivs);
}

void AccumulateCurvature(const ZELVec<double>& x, const ZELVec<double>& y,
                         const ZELVec<double>& sigma, const ZELVec<double>& params,
                         const ZELVec<bool>& freeMask, ZELMat<double>& curvature,
                         ZELVec<double>& gradient, double& chiSquare, ModelFunction model,
                         ZELVec<double>& derivs) {
  const int M = params.size();
  int F = 0;
  for (int l = 0; l < M; ++l)
    if (freeMask[l]) ++F;

  // The sigmoid models with all four parameters free: the same sums, with the model inlined.
  if (F == 4 && M == 4 && derivs.size() == 4) {
    if (model == &BoltzmannModel) {
      AccumulateFourFree<&zel::detail::BoltzmannPoint>(x, y, sigma, params, curvature, gradient,
                                                       chiSquare);
      return;
    }
    if (model == &LogisticModel) {
      AccumulateFourFree<&zel::detail::LogisticPoint>(x, y, sigma, params, curvature, gradient,
                                                      chiSquare);
      return;
    }
  }

  const int N = x.size();
  for (int j = 0; j < F; ++j) {
    for (int k = 0; k <= j; ++k)
      curvature[j][k] = 0;
    gradient[j] = 0;
  }
  chiSquare = 0;

  for (int i = 0; i < N; ++i) {
    double ymod = 0;
    model(x[i], params, ymod, derivs);
    const double w = 1 / (sigma[i] * sigma[i]);
    const double dy = y[i] - ymod;
    // Lower triangle only, packed over the free parameters.
    for (int l = 0, j = 0; l < M; ++l) {
      if (!freeMask[l]) continue;
      const double wt = derivs[l] * w;
      double* row = curvature[j];
      for (int m = 0, k = 0; m <= l; ++m) {
        if (freeMask[m]) {
          row[k] = wt * derivs[m] + row[k];
          ++k;
        }
      }
      gradient[j] = wt * dy + gradient[j];
      ++j;
    }
    chiSquare = dy * dy * w + chiSquare;
  }

  for (int j = 1; j < F; ++j)
    for (int k = 0; k < j; ++k)
      curvature[k][j] = curvature[j][k];
}

void ExpandCovariance(ZELMat<double>& matrix, const ZELVec<bool>& freeMask, int freeCount) {
  const int M = freeMask.size();
  // The spread reads packed indices from freeCount - 1 down, one per free parameter, and writes
  // rows and columns 0..M-1: more free parameters than freeCount, or a freeCount or matrix that
  // does not fit the mask, would reach outside the matrix.
  int free = 0;
  for (int j = 0; j < M; ++j)
    if (freeMask[j]) ++free;
  if (free > freeCount || freeCount > M || matrix.rows() < M || matrix.cols() < M)
    throw std::out_of_range("ExpandCovariance: freeCount or the matrix does not fit freeMask");
  for (int i = freeCount; i < M; ++i) {
    for (int j = 0; j <= i; ++j) {
      matrix[j][i] = 0;
      matrix[i][j] = 0;
    }
  }
  // Walk the parameters from the last; the last packed row and column move to the last free
  // parameter, and so on down.
  int k = freeCount - 1;
  for (int j = M - 1; j >= 0; --j) {
    if (!freeMask[j]) continue;
    for (int i = 0; i < M; ++i)
      std::swap(matrix[i][k], matrix[i][j]);
    for (int i = 0; i < M; ++i)
      std::swap(matrix[k][i], matrix[j][i]);
    --k;
  }
}

namespace {

// Gauss-Jordan elimination with full pivoting on the upper-left n x n block of a and the first n
// rows of b. kN, kM > 0 fix n and b.cols() at compile time; 0 takes them at run time.
template <int kN, int kM>
void GaussJordan(ZELMat<double>& a, ZELMat<double>& b, int runtimeN, ZELVec<int>& pivotColumns,
                 ZELVec<int>& pivotRows, ZELVec<int>& pivotUses) {
  const int n = kN > 0 ? kN : runtimeN;
  const int m = kM > 0 ? kM : b.cols();
  for (int j = 0; j < n; ++j)
    pivotUses[j] = 0;
  int irow = 0;
  int icol = 0;
  for (int i = 0; i < n; ++i) {
    // Largest |a[j][k]| over unused rows and columns, row-major; >= gives ties to the later
    // element. When nothing qualifies (all NaN) the previous pivot is kept.
    double big = 0;
    for (int j = 0; j < n; ++j) {
      if (pivotUses[j] == 1) continue;
      const double* row = a[j];
      for (int k = 0; k < n; ++k) {
        if (pivotUses[k] == 0 && std::fabs(row[k]) >= big) {
          big = std::fabs(row[k]);
          irow = j;
          icol = k;
        }
      }
    }
    ++pivotUses[icol];
    // Move the pivot onto the diagonal; columns are put back in order at the end.
    if (irow != icol) {
      for (int l = 0; l < n; ++l)
        std::swap(a[irow][l], a[icol][l]);
      for (int l = 0; l < m; ++l)
        std::swap(b[irow][l], b[icol][l]);
    }
    pivotRows[i] = irow;
    pivotColumns[i] = icol;
    double* pivotRow = a[icol];
    double* pivotRhs = b[icol];
    if (pivotRow[icol] == 0) ThrowNumericError("gaussj: Singular Matrix");
    const double pivinv = 1 / pivotRow[icol];
    // The pivot is replaced by 1 before its row is scaled, and the pivot column of every other
    // row by 0 before the row is reduced. Both replacements happen as the element is read, so
    // that no row is read back right after a single element of it was stored.
    for (int l = 0; l < n; ++l)
      pivotRow[l] = (l == icol ? 1.0 : pivotRow[l]) * pivinv;
    for (int l = 0; l < m; ++l)
      pivotRhs[l] = pivotRhs[l] * pivinv;
    for (int r = 0; r < n; ++r) {
      if (r == icol) continue;
      double* row = a[r];
      double* rhs = b[r];
      const double d = row[icol];
      for (int l = 0; l < n; ++l)
        row[l] = (l == icol ? 0.0 : row[l]) - pivotRow[l] * d;
      for (int l = 0; l < m; ++l)
        rhs[l] = rhs[l] - pivotRhs[l] * d;
    }
  }
  // Undo the row interchanges as column interchanges, last pass first.
  for (int l = n - 1; l >= 0; --l) {
    if (pivotRows[l] != pivotColumns[l]) {
      const int r = pivotRows[l];
      const int c = pivotColumns[l];
      for (int k = 0; k < n; ++k)
        std::swap(a[k][r], a[k][c]);
    }
  }
}

}  // namespace

namespace ZEL {

void gaussj(ZELMat<double>& a, ZELMat<double>& b) {
  const int n = a.rows();
  ZELVec<int> pivotColumns(n);
  ZELVec<int> pivotRows(n);
  ZELVec<int> pivotUses(n);
  gaussj(a, b, n, pivotColumns, pivotRows, pivotUses);
}

void gaussj(ZELMat<double>& a, ZELMat<double>& b, int n, ZELVec<int>& pivotColumns,
            ZELVec<int>& pivotRows, ZELVec<int>& pivotUses) {
  // The four-parameter fit's system gets compile-time bounds, so its loops unroll.
  if (n == 4 && b.cols() == 1) {
    GaussJordan<4, 1>(a, b, n, pivotColumns, pivotRows, pivotUses);
  } else {
    GaussJordan<0, 0>(a, b, n, pivotColumns, pivotRows, pivotUses);
  }
}

}  // namespace ZEL
