// The Levenberg-Marquardt step as a short dispatcher over three steps: initialise, damped step
// (which owns its solve) and final covariance. The chi-square accumulation is a policy of the
// dispatcher: through the model pointer (the general path), or with the model inlined for a
// model type whose parameters are all free.

#include "zel/fit/levenberg_marquardt.hpp"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

#include "zel/core/exc_zel.hpp"
#include "zel/fit/internal/lm_scratch.hpp"
#include "zel/fit/internal/sigmoid_kernels.hpp"
#include "zel/fit/internal/typed_step.hpp"

namespace zel::fit {

namespace detail {

LmScratch::LmScratch(int M)
    : damped(M, M), derivs(M), pivot_columns(M), pivot_rows(M), pivot_uses(M) {
  // A model that ignores a parameter vector of the wrong size writes no derivatives; they then
  // read as zeros instead of indeterminate values.
  for (int l = 0; l < M; ++l)
    derivs[l] = 0;
}

}  // namespace detail

LmWorkspace::LmWorkspace(int M)
    : trial(M),
      gradient(M),
      step(M),
      stepMatrix(M, 1),
      scratch(std::make_unique<detail::LmScratch>(M)) {}

LmWorkspace::~LmWorkspace() = default;

namespace {

constexpr char kNoFreeParameter[] = "LevenbergMarquardtStep: no free parameter";

int count_free(const ZELVec<bool>& free_mask, int M) {
  int count = 0;
  for (int l = 0; l < M; ++l)
    if (free_mask[l]) ++count;
  return count;
}

// The points and the mask of one fit.
struct Points {
  const ZELVec<double>& x;
  const ZELVec<double>& y;
  const ZELVec<double>& sigma;
  const ZELVec<bool>& free_mask;
};

// chi2 = sum_i w_i dy_i^2, C_jk = sum_i w_i d_j d_k, g_j = sum_i w_i dy_i d_j over the free
// parameters (packed), with w_i = 1 / sigma_i^2 and dy_i = y_i - model(x_i), points in order;
// the lower triangle is summed and then mirrored. The model is called through its pointer.
void accumulate_general(const Points& p, const ZELVec<double>& params, ZELMat<double>& curvature,
                        ZELVec<double>& gradient, double& chi_square, ModelFunction model,
                        ZELVec<double>& derivs) {
  const int M = params.size();
  const int F = count_free(p.free_mask, M);
  const int N = p.x.size();
  for (int j = 0; j < F; ++j) {
    for (int k = 0; k <= j; ++k)
      curvature[j][k] = 0;
    gradient[j] = 0;
  }
  chi_square = 0;

  for (int i = 0; i < N; ++i) {
    double ymod = 0;
    model(p.x[i], params, ymod, derivs);
    const double w = 1 / (p.sigma[i] * p.sigma[i]);
    const double dy = p.y[i] - ymod;
    // Lower triangle only, packed over the free parameters.
    for (int l = 0, j = 0; l < M; ++l) {
      if (!p.free_mask[l]) continue;
      const double wt = derivs[l] * w;
      double* row = curvature[j];
      for (int m = 0, k = 0; m <= l; ++m) {
        if (p.free_mask[m]) {
          row[k] = wt * derivs[m] + row[k];
          ++k;
        }
      }
      gradient[j] = wt * dy + gradient[j];
      ++j;
    }
    chi_square = dy * dy * w + chi_square;
  }

  for (int j = 1; j < F; ++j)
    for (int k = 0; k < j; ++k)
      curvature[k][j] = curvature[j][k];
}

// accumulate_general with all P = Model::kParameterCount parameters free and the model inlined:
// the sums are kept in locals, element by element in the same order, and stored at the end, or
// when the model throws, so that the caller then sees the partial sums as usual.
template <typename Model>
void accumulate_all_free(const Points& p, const ZELVec<double>& params, ZELMat<double>& curvature,
                         ZELVec<double>& gradient, double& chi_square) {
  constexpr int P = Model::kParameterCount;
  const int N = p.x.size();
  double a[P];
  for (int l = 0; l < P; ++l)
    a[l] = params[l];
  double c[P][P] = {};
  double g[P] = {};
  double chi = 0;
  const auto store = [&] {
    for (int j = 0; j < P; ++j) {
      for (int k = 0; k <= j; ++k)
        curvature[j][k] = c[j][k];
      gradient[j] = g[j];
    }
    chi_square = chi;
  };
  try {
    for (int i = 0; i < N; ++i) {
      double ymod = 0;
      double d[P];
      Model::point(p.x[i], a, ymod, d);
      const double w = 1 / (p.sigma[i] * p.sigma[i]);
      const double dy = p.y[i] - ymod;
      for (int l = 0; l < P; ++l) {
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
  for (int j = 1; j < P; ++j)
    for (int k = 0; k < j; ++k)
      curvature[k][j] = curvature[j][k];
}

// Accumulation through the model pointer.
struct GeneralAccumulation {
  ModelFunction model;
  void operator()(const Points& p, const ZELVec<double>& params, ZELMat<double>& curvature,
                  ZELVec<double>& gradient, double& chi_square, ZELVec<double>& derivs) const {
    accumulate_general(p, params, curvature, gradient, chi_square, model, derivs);
  }
};

// Accumulation for a model type: inlined when all its parameters are free (and the derivative
// scratch has their count, as the model function requires), else through Model::kFunction.
template <typename Model>
struct TypedAccumulation {
  void operator()(const Points& p, const ZELVec<double>& params, ZELMat<double>& curvature,
                  ZELVec<double>& gradient, double& chi_square, ZELVec<double>& derivs) const {
    constexpr int P = Model::kParameterCount;
    const int M = params.size();
    if (M == P && derivs.size() == P && count_free(p.free_mask, M) == P) {
      accumulate_all_free<Model>(p, params, curvature, gradient, chi_square);
    } else {
      accumulate_general(p, params, curvature, gradient, chi_square, Model::kFunction, derivs);
    }
  }
};

// The increment alone from the elimination of gaussj on an N x N system with one right-hand
// side: the same passes, pivot choices and operations, restricted to the columns not yet
// pivoted and the right-hand side, which are all that the choices and the solution depend on.
// The pivoted columns, which become the inverse, are not formed. Returns false, with a and b
// half eliminated, where the full elimination does more than this: a pass without a pivot
// candidate (it reuses the previous pivot) or a zero pivot (it throws).
template <int N>
bool solve_increment(ZELMat<double>& a, ZELMat<double>& b) {
  int uses[N] = {};
  for (int i = 0; i < N; ++i) {
    double big = 0;
    int irow = -1;
    int icol = 0;
    for (int j = 0; j < N; ++j) {
      if (uses[j] == 1) continue;
      const double* row = a[j];
      for (int k = 0; k < N; ++k) {
        if (uses[k] == 0 && std::fabs(row[k]) >= big) {
          big = std::fabs(row[k]);
          irow = j;
          icol = k;
        }
      }
    }
    if (irow < 0) return false;
    if (irow != icol) {
      for (int l = 0; l < N; ++l)
        if (uses[l] == 0) std::swap(a[irow][l], a[icol][l]);
      std::swap(b[irow][0], b[icol][0]);
    }
    ++uses[icol];
    double* pivot_row = a[icol];
    if (pivot_row[icol] == 0) return false;
    const double pivinv = 1 / pivot_row[icol];
    for (int l = 0; l < N; ++l)
      if (uses[l] == 0) pivot_row[l] = pivot_row[l] * pivinv;
    const double pivot_rhs = b[icol][0] * pivinv;
    b[icol][0] = pivot_rhs;
    for (int r = 0; r < N; ++r) {
      if (r == icol) continue;
      double* row = a[r];
      const double d = row[icol];
      for (int l = 0; l < N; ++l)
        if (uses[l] == 0) row[l] = row[l] - pivot_row[l] * d;
      b[r][0] = b[r][0] - pivot_rhs * d;
    }
  }
  return true;
}

// The damped system of one step and its elimination:
//   (C + lambda diag C) delta = g,   C = curvature (F x F), g = gradient,
// in T (the upper-left F x F block of the scratch matrix) and the workspace's stepMatrix. After
// solve() stepMatrix holds delta; after invert() T also holds (C + lambda diag C)^-1. The
// inverse is formed only where it is seen: on the final call, and in covariance where a trial
// accumulation does not overwrite it.
class DampedSystem {
 public:
  DampedSystem(const ZELMat<double>& curvature, ZELMat<double>& covariance, double lambda,
               LmWorkspace& workspace)
      : curvature_(curvature),
        covariance_(covariance),
        lambda_(lambda),
        workspace_(workspace),
        scratch_(*workspace.scratch),
        f_(workspace.freeCount) {}

  // delta into stepMatrix: by the increment-only elimination for four free parameters, which
  // gives the same bits, else (or where it declines) by the full one.
  void solve() {
    if (f_ == 4 && workspace_.stepMatrix.cols() == 1) {
      form();
      if (!solve_increment<4>(scratch_.damped, workspace_.stepMatrix)) invert();
    } else {
      invert();
    }
  }

  // Full elimination: T becomes the inverse, stepMatrix delta. On a singular pivot the damped
  // system is left in covariance, where the caller sees it, and the exception passes.
  void invert() {
    form();
    try {
      gaussj(scratch_.damped, workspace_.stepMatrix, f_, scratch_.pivot_columns,
             scratch_.pivot_rows, scratch_.pivot_uses);
    } catch (...) {
      damped_into(covariance_);
      throw;
    }
    inverted_ = true;
  }

  // covariance = T over the F x F block, or over its strictly upper triangle only; inverts
  // first where only the increment was formed (it cannot fail then).
  void inverse_into_covariance(bool upper_only) {
    if (!inverted_) invert();
    const ZELMat<double>& t = scratch_.damped;
    for (int j = 0; j < f_; ++j)
      for (int k = upper_only ? j + 1 : 0; k < f_; ++k)
        covariance_[j][k] = t[j][k];
  }

  // step = delta.
  void copy_increment() {
    for (int j = 0; j < f_; ++j)
      workspace_.step[j] = workspace_.stepMatrix[j][0];
  }

 private:
  // T = C with its diagonal times 1 + lambda; stepMatrix = g.
  void form() {
    damped_into(scratch_.damped);
    for (int j = 0; j < f_; ++j)
      workspace_.stepMatrix[j][0] = workspace_.gradient[j];
  }

  void damped_into(ZELMat<double>& target) const {
    for (int j = 0; j < f_; ++j) {
      double* t = target[j];
      const double* curv = curvature_[j];
      for (int k = 0; k < f_; ++k)
        t[k] = k == j ? curv[k] * (1 + lambda_) : curv[k];
    }
  }

  const ZELMat<double>& curvature_;
  ZELMat<double>& covariance_;
  double lambda_;
  LmWorkspace& workspace_;
  detail::LmScratch& scratch_;
  int f_;
  bool inverted_ = false;
};

// Initialising step.
// Inputs: params and the mask. Returns: workspace.freeCount = F (ExcZel when 0),
// lambda = 0.001, curvature, gradient and chi_square at params, previousChiSquare = chi_square,
// trial = params.
template <typename Accumulate>
void initialise_step(const Points& p, const ZELVec<double>& params, ZELMat<double>& curvature,
                     double& chi_square, double& lambda, LmWorkspace& workspace,
                     const Accumulate& accumulate) {
  const int M = params.size();
  const int count = count_free(p.free_mask, M);
  if (count == 0) ThrowNumericError(kNoFreeParameter);
  workspace.freeCount = count;
  lambda = 0.001;
  accumulate(p, params, curvature, workspace.gradient, chi_square, workspace.scratch->derivs);
  workspace.previousChiSquare = chi_square;
  for (int l = 0; l < M; ++l)
    workspace.trial[l] = params[l];
}

// Final covariance step (lambda = 0).
// Inputs: the F x F curvature C at the accepted parameters. Returns: covariance = C^-1, then
// covariance and curvature spread over M x M with zero rows and columns for the fixed
// parameters. Throws ExcZel "gaussj: Singular Matrix", with covariance = C.
void final_covariance_step(const ZELVec<bool>& free_mask, ZELMat<double>& covariance,
                           ZELMat<double>& curvature, LmWorkspace& workspace) {
  DampedSystem system(curvature, covariance, 0.0, workspace);
  system.invert();
  system.copy_increment();
  system.inverse_into_covariance(false);
  ExpandCovariance(covariance, free_mask, workspace.freeCount);
  ExpandCovariance(curvature, free_mask, workspace.freeCount);
}

// trial[l] = params[l] + delta[j] for the j-th free parameter l; fixed ones keep their value.
// Returns the number of free parameters of the mask now.
int form_trial_point(const ZELVec<bool>& free_mask, const ZELVec<double>& params,
                     LmWorkspace& workspace) {
  int count = 0;
  for (int l = 0, j = 0; l < params.size(); ++l) {
    if (free_mask[l]) {
      workspace.trial[l] = params[l] + workspace.step[j];
      ++j;
      ++count;
    }
  }
  return count;
}

// Damped step (lambda > 0).
// Inputs: params, curvature C, gradient g and previousChiSquare of the accepted point.
// Solves (C + lambda diag C) delta = g, sets trial = params + delta and accumulates the trial
// curvature into covariance, its gradient into step and its chi-square into chi_square.
// Returns: accepted when previousChiSquare > chi_square (lambda * 0.1; params, curvature,
// gradient and previousChiSquare move to the trial point), else rejected (lambda * 10,
// chi_square = previousChiSquare). covariance holds scratch: the trial curvature, or where the
// mask now has another count than F, the trial block over the inverse; after a model failure,
// partial sums in its lower triangle below the inverse.
template <typename Accumulate>
void damped_step(const Points& p, ZELVec<double>& params, ZELMat<double>& covariance,
                 ZELMat<double>& curvature, double& chi_square, double& lambda,
                 LmWorkspace& workspace, const Accumulate& accumulate) {
  const int F = workspace.freeCount;
  DampedSystem system(curvature, covariance, lambda, workspace);
  system.solve();
  system.copy_increment();
  const int count = form_trial_point(p.free_mask, params, workspace);

  // With as many free parameters as counted on the first call the accumulation writes the
  // whole F x F block, or on a model failure its lower triangle; otherwise the inverse goes
  // into covariance first.
  const bool same_block = count == F;
  if (!same_block) system.inverse_into_covariance(false);
  try {
    accumulate(p, workspace.trial, covariance, workspace.step, chi_square,
               workspace.scratch->derivs);
  } catch (...) {
    if (same_block) system.inverse_into_covariance(true);
    throw;
  }

  if (workspace.previousChiSquare > chi_square) {
    lambda = lambda * 0.1;
    workspace.previousChiSquare = chi_square;
    for (int j = 0; j < F; ++j) {
      double* curv = curvature[j];
      const double* cov = covariance[j];
      for (int k = 0; k < F; ++k)
        curv[k] = cov[k];
      workspace.gradient[j] = workspace.step[j];
    }
    for (int l = 0; l < params.size(); ++l)
      params[l] = workspace.trial[l];
  } else {
    lambda = lambda * 10;
    chi_square = workspace.previousChiSquare;
  }
}

// One call of the protocol: lambda < 0 initialises and steps, lambda = 0 is the final
// covariance call, any other lambda (NaN included) steps.
template <typename Accumulate>
void run_step(const Points& p, ZELVec<double>& params, ZELMat<double>& covariance,
              ZELMat<double>& curvature, double& chi_square, double& lambda, LmWorkspace& workspace,
              const Accumulate& accumulate) {
  if (lambda < 0) {
    initialise_step(p, params, curvature, chi_square, lambda, workspace, accumulate);
  } else if (workspace.freeCount <= 0) {
    ThrowNumericError(kNoFreeParameter);
  }
  if (lambda == 0) {
    final_covariance_step(p.free_mask, covariance, curvature, workspace);
    return;
  }
  damped_step(p, params, covariance, curvature, chi_square, lambda, workspace, accumulate);
}

}  // namespace

void LevenbergMarquardtStep(const ZELVec<double>& x, const ZELVec<double>& y,
                            const ZELVec<double>& sigma, ZELVec<double>& params,
                            const ZELVec<bool>& freeMask, ZELMat<double>& covariance,
                            ZELMat<double>& curvature, double& chiSquare, ModelFunction model,
                            double& lambda, LmWorkspace& workspace) {
  run_step(Points{x, y, sigma, freeMask}, params, covariance, curvature, chiSquare, lambda,
           workspace, GeneralAccumulation{model});
}

namespace detail {

template <typename Model>
void typed_step(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sigma,
                ZELVec<double>& params, const ZELVec<bool>& freeMask, ZELMat<double>& covariance,
                ZELMat<double>& curvature, double& chiSquare, double& lambda,
                LmWorkspace& workspace) {
  run_step(Points{x, y, sigma, freeMask}, params, covariance, curvature, chiSquare, lambda,
           workspace, TypedAccumulation<Model>{});
}

template void typed_step<BoltzmannKernel>(const ZELVec<double>&, const ZELVec<double>&,
                                          const ZELVec<double>&, ZELVec<double>&,
                                          const ZELVec<bool>&, ZELMat<double>&, ZELMat<double>&,
                                          double&, double&, LmWorkspace&);
template void typed_step<LogisticKernel>(const ZELVec<double>&, const ZELVec<double>&,
                                         const ZELVec<double>&, ZELVec<double>&,
                                         const ZELVec<bool>&, ZELMat<double>&, ZELMat<double>&,
                                         double&, double&, LmWorkspace&);

}  // namespace detail

void AccumulateCurvature(const ZELVec<double>& x, const ZELVec<double>& y,
                         const ZELVec<double>& sigma, const ZELVec<double>& params,
                         const ZELVec<bool>& freeMask, ZELMat<double>& curvature,
                         ZELVec<double>& gradient, double& chiSquare, ModelFunction model) {
  ZELVec<double> derivs(params.size());
  for (int l = 0; l < derivs.size(); ++l)
    derivs[l] = 0;
  accumulate_general(Points{x, y, sigma, freeMask}, params, curvature, gradient, chiSquare, model,
                     derivs);
}

void AccumulateCurvature(const ZELVec<double>& x, const ZELVec<double>& y,
                         const ZELVec<double>& sigma, const ZELVec<double>& params,
                         const ZELVec<bool>& freeMask, ZELMat<double>& curvature,
                         ZELVec<double>& gradient, double& chiSquare, ModelFunction model,
                         ZELVec<double>& derivs) {
  accumulate_general(Points{x, y, sigma, freeMask}, params, curvature, gradient, chiSquare, model,
                     derivs);
}

void ExpandCovariance(ZELMat<double>& matrix, const ZELVec<bool>& freeMask, int freeCount) {
  const int M = freeMask.size();
  // The spread reads packed indices from freeCount - 1 down, one per free parameter, and writes
  // rows and columns 0..M-1: more free parameters than freeCount, or a freeCount or matrix that
  // does not fit the mask, would reach outside the matrix.
  const int free = count_free(freeMask, M);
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

}  // namespace zel::fit
