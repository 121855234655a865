// The NIST StRD nonlinear regression problems from both starts, fitted by zel's C++ user models
// (AutoDiffModel: the formula, differentiated by dual numbers) and by GSL's multifit_nlinear
// (Levenberg-Marquardt, its finite-difference Jacobian, tolerances at their tightest); prints the
// smallest log relative error of the parameters, the standard errors and the residual sum of
// squares for each. Usage: zel_nist_lre DIR (the .dat files of tests/data/nist).

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/nist_problems.hpp"
#include "zel/fit/user_model.hpp"

namespace {

using zel_test::nist::Lre;
using zel_test::nist::Problem;

// Runner loads each problem once and has Zel and Gsl fit it from both starts, each into a Row of
// its own; the two rows then print side by side on one table line. Slot s of a Row's arrays
// belongs to start s, and its scores count only while failed[s] is false. Both solvers evaluate
// the same formula, through dual numbers, so the model is written once.
struct Row {
  std::string name;
  double p[2], se[2], rss[2];
  bool failed[2];
};

template <std::size_t P, class F>
void Zel(const Problem& pr, F formula, Row& row) {
  // The model's x is just the observation number, because the formula reads its predictors from pr
  // itself. An index such as 2 travels as 2.0 and casts back exactly.
  std::vector<double> index(pr.y.size());
  for (std::size_t i = 0; i < index.size(); ++i)
    index[i] = static_cast<double>(i);
  auto model = zel::fit::autodiff_model<P>([&pr, formula](const auto& b, double i) {
    return formula(b, pr, static_cast<std::size_t>(i));
  });
  for (int s = 0; s < 2; ++s) {
    zel::fit::CurveOptions o;
    for (std::size_t k = 0; k < P; ++k)
      o.p0.push_back(pr.starts[k][static_cast<std::size_t>(s)]);
    o.max_iterations = 5000;
    // Set before the fit, so that an exception from it or a status short of convergence leaves
    // this start marked as failed.
    row.failed[s] = true;
    try {
      const auto r = zel::fit::fit(model, index, pr.y, o);
      if (!zel::fit::converged(r.status)) continue;
      row.failed[s] = false;
      // 15 is the ceiling and the starting point of the minimum: parameters scoring 11.2, 9.7 and
      // 16 report 9.7.
      row.p[s] = row.se[s] = 15;
      for (std::size_t k = 0; k < P; ++k) {
        row.p[s] = std::min(row.p[s], Lre(r.parameters[k], pr.b[k]));
        row.se[s] = std::min(row.se[s], Lre(r.standard_errors[k], pr.sd[k]));
      }
      row.rss[s] = Lre(r.chi_square, pr.rss);
    } catch (const std::exception&) {
    }
  }
}

// GSL: residuals f_i = model(b, i) - y_i at double (the formula at zero-derivative duals).
template <std::size_t P, class F, class Data>
int Residuals(const gsl_vector* b, void* d, gsl_vector* f) {
  auto* dd = static_cast<Data*>(d);
  std::array<zel::fit::Dual<P>, P> a;
  for (std::size_t k = 0; k < P; ++k)
    a[k] = zel::fit::Dual<P>(gsl_vector_get(b, k));
  for (std::size_t i = 0; i < f->size; ++i)
    gsl_vector_set(f, i, (*dd->formula)(a, *dd->pr, i).v - dd->pr->y[i]);
  return GSL_SUCCESS;
}

template <std::size_t P, class F>
void Gsl(const Problem& pr, F formula, Row& row) {
  // GSL passes its callback a single void pointer, so problem and formula travel together;
  // Residuals casts back to this same type. It points at this function's arguments, which outlive
  // both solves.
  struct Data {
    const Problem* pr;
    F* formula;
  } data{&pr, &formula};
  gsl_multifit_nlinear_fdf fdf;
  fdf.f = &Residuals<P, F, Data>;
  fdf.df = nullptr;
  fdf.fvv = nullptr;
  fdf.n = pr.y.size();
  fdf.p = P;
  fdf.params = &data;
  // GSL's default handler aborts the process; with it off, a failed solve comes back as a status
  // and the table goes on.
  gsl_set_error_handler_off();
  for (int s = 0; s < 2; ++s) {
    gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
    gsl_multifit_nlinear_workspace* w =
        gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, pr.y.size(), P);
    gsl_vector* b = gsl_vector_alloc(P);
    for (std::size_t k = 0; k < P; ++k)
      gsl_vector_set(b, k, pr.starts[k][static_cast<std::size_t>(s)]);
    gsl_multifit_nlinear_init(b, &fdf, w);
    int info = 0;
    // The iteration limit equals Zel's. Running into it, or making no further progress, returns
    // something other than GSL_SUCCESS and counts as failed.
    const int status =
        gsl_multifit_nlinear_driver(5000, 1e-15, 1e-15, 0.0, nullptr, nullptr, &info, w);
    row.failed[s] = status != GSL_SUCCESS;
    if (!row.failed[s]) {
      gsl_matrix* J = gsl_multifit_nlinear_jac(w);
      gsl_matrix* C = gsl_matrix_alloc(P, P);
      gsl_multifit_nlinear_covar(J, 0.0, C);
      double chi2 = 0;
      gsl_blas_ddot(gsl_multifit_nlinear_residual(w), gsl_multifit_nlinear_residual(w), &chi2);
      // Residual variance over n - P degrees of freedom, which scales the unscaled covariance C.
      // With chi2 = 24, 14 observations and P = 2, s2 is 2, and a diagonal entry of 0.02 gives a
      // standard error of 0.2.
      const double s2 = chi2 / static_cast<double>(pr.y.size() - P);
      const gsl_vector* x = gsl_multifit_nlinear_position(w);
      row.p[s] = row.se[s] = 15;
      for (std::size_t k = 0; k < P; ++k) {
        row.p[s] = std::min(row.p[s], Lre(gsl_vector_get(x, k), pr.b[k]));
        row.se[s] = std::min(row.se[s], Lre(std::sqrt(s2 * gsl_matrix_get(C, k, k)), pr.sd[k]));
      }
      row.rss[s] = Lre(chi2, pr.rss);
      gsl_matrix_free(C);
    }
    gsl_vector_free(b);
    gsl_multifit_nlinear_free(w);
  }
}

// P cannot be deduced from the arguments, so a caller has to name it explicitly.
struct Runner {
  std::string dir;
  template <std::size_t P, class F>
  void operator()(const char* name, F formula) const {
    const Problem pr = zel_test::nist::LoadProblem(dir, name);
    Row z{name, {}, {}, {}, {}}, g{name, {}, {}, {}, {}};
    Zel<P>(pr, formula, z);
    Gsl<P>(pr, formula, g);
    std::printf("%-9s", name);
    for (const Row* r : {&z, &g})
      for (int s = 0; s < 2; ++s) {
        // Both branches print 20 characters, which keeps the columns aligned.
        if (r->failed[s]) {
          std::printf(" | %-17s", "not converged");
        } else {
          std::printf(" | %4.1f %4.1f %4.1f   ", r->p[s], r->se[s], r->rss[s]);
        }
      }
    std::printf("\n");
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zel_nist_lre DIR\n");
    return 2;
  }
  std::printf("%-9s | zel start 1 (p se rss) | zel start 2 | GSL start 1 | GSL start 2\n",
              "problem");
  zel_test::nist::ForEachProblem(Runner{argv[1]});
  return 0;
}
