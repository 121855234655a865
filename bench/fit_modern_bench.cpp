// The modern fitting layer: sigmoid fits with full statistics, the fit alone, many independent
// fits, fit_many on every thread and on one, cosinor and linregress on 10^6 points; and GSL's
// multifit_nlinear at its best on the same sigmoid workloads (one reused workspace, inline
// access, the Cholesky or QR solver), converged to the same accuracy. Data from bench_data.hpp.
//
// Counters: `dev` is the largest relative deviation of the parameters from a tightly converged
// optimum (zel with xtol 1e-14), so that rows compared are equally accurate.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "bench_data.hpp"
#include "zel/fit/fit_many.hpp"
#include "zel/fit/sigmoid_fit.hpp"
#include "zel/stats/cosinor.hpp"
#include "zel/stats/linregress.hpp"

#include "gsl_sigmoid.hpp"

namespace {

using zel::fit::Model;

std::array<double, 4> TightOptimum(const zel_bench::SigmoidData& d) {
  zel::fit::FitOptions o;
  o.xtol = 1e-14;
  o.ftol = 0;
  o.gtol = 0;
  return zel::fit::fit_boltzmann(d.x, d.y, o).parameters;
}

double Deviation(const double* p, const std::array<double, 4>& ref) {
  double worst = 0;
  for (std::size_t k = 0; k < 4; ++k)
    worst = std::max(worst, std::fabs(p[k] - ref[k]) / std::fabs(ref[k]));
  return worst;
}

// One Boltzmann fit per iteration with every statistic (range: N).
void BM_ModernFit_boltzmann(benchmark::State& state) {
  const auto d = zel_bench::BoltzmannData(static_cast<std::size_t>(state.range(0)));
  zel::fit::FitResult r;
  for (auto _ : state) {
    r = zel::fit::fit_boltzmann(d.x, d.y);
    benchmark::DoNotOptimize(r.parameters.data());
  }
  state.counters["iterations"] = r.iterations;
  state.counters["evaluations"] = r.evaluations;  // passes of model and Jacobian together
  state.counters["dev"] = Deviation(r.parameters.data(), TightOptimum(d));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModernFit_boltzmann)->Name("BM_ModernFit/boltzmann")->Arg(21)->Arg(1000)->Arg(100000);

// The same fit without the statistics (covariance, intervals, residuals, goodness of fit).
void BM_ModernFitAlone_boltzmann(benchmark::State& state) {
  const auto d = zel_bench::BoltzmannData(static_cast<std::size_t>(state.range(0)));
  zel::fit::FitOptions o;
  o.statistics = false;
  for (auto _ : state) {
    const auto r = zel::fit::fit_boltzmann(d.x, d.y, o);
    benchmark::DoNotOptimize(r.parameters.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModernFitAlone_boltzmann)
    ->Name("BM_ModernFitAlone/boltzmann")
    ->Arg(21)
    ->Arg(1000)
    ->Arg(100000);

// 1000 independent fits of 50 points each, on one thread: the batch of bench_data.hpp.
void BM_ModernFit1000x50(benchmark::State& state) {
  const auto curves = zel_bench::BoltzmannBatch();
  for (auto _ : state) {
    for (const auto& c : curves) {
      const auto r = zel::fit::fit_boltzmann(c.x, c.y);
      benchmark::DoNotOptimize(r.parameters.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ModernFit1000x50)->Name("BM_ModernFit/1000x50")->Unit(benchmark::kMillisecond);

// fit_many over 10^5 curves of 21 points on range(0) threads (0: every thread).
void BM_ModernFitMany(benchmark::State& state) {
  constexpr std::size_t kRows = zel_bench::kManyRows;
  constexpr std::size_t kCols = zel_bench::kManyColumns;
  const auto x = zel_bench::EvenGrid(0, 20, kCols);
  const std::vector<double> Y = zel_bench::FitManyCurves(x, kRows);
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    const auto all = zel::fit::fit_many(Model::boltzmann, x, Y, kRows, kCols, {},
                                        {.threads = threads, .progress = {}, .cancel = nullptr});
    benchmark::DoNotOptimize(all.parameters().data());
  }
  state.counters["threads"] = threads != 0 ? threads : std::thread::hardware_concurrency();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRows));
}
BENCHMARK(BM_ModernFitMany)
    ->Name("BM_ModernFitMany/100000x21")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The curves of BM_ModernFitMany fitted one fit() at a time on each benchmark thread, the
// threads sharing nothing but the input: what the machine gives fit_many's work on every thread.
void BM_ModernFitThreads(benchmark::State& state) {
  constexpr std::size_t kRows = zel_bench::kManyRows;
  constexpr std::size_t kCols = zel_bench::kManyColumns;
  static const auto x = zel_bench::EvenGrid(0, 20, kCols);
  static const std::vector<double> Y = zel_bench::FitManyCurves(x, kRows);
  zel::fit::FitOptions omit;
  omit.nan_policy = zel::fit::NanPolicy::omit;
  std::size_t r = static_cast<std::size_t>(state.thread_index()) * (kRows / 16);
  for (auto _ : state) {
    const auto f = zel::fit::fit_boltzmann(x, std::span<const double>(Y).subspan(r * kCols, kCols),
                                           omit);
    benchmark::DoNotOptimize(f.parameters.data());
    r = r + 1 == kRows ? 0 : r + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModernFitThreads)
    ->Name("BM_ModernFit_Threads/21")
    ->Threads(1)
    ->Threads(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->UseRealTime();

// Cosinor with one harmonic of period 24 over 10^6 and 10^7 points.
void BM_Cosinor(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto [t, y] = zel_bench::CosinorData(n);
  for (auto _ : state) {
    const auto r = zel::stats::cosinor(t, y, 24.0);
    benchmark::DoNotOptimize(r.coefficients.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_Cosinor)
    ->Name("BM_Cosinor/harmonics1")
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond);

void BM_Linregress(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto line = zel_bench::MakeLine(n);
  const auto& x = line.x;
  const auto& y = line.y;
  for (auto _ : state) {
    const auto r = zel::stats::linregress(x, y);
    benchmark::DoNotOptimize(r.slope);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_Linregress)->Name("BM_Linregress")->Arg(1000000)->Unit(benchmark::kMillisecond);

#ifdef ZEL_HAVE_GSL

// GSL's multifit_nlinear at its best (gsl_sigmoid.hpp: inline access, one workspace reused for
// every fit, analytic Jacobian) on the same curves, unweighted and from the same start values as
// the modern fit, stopped at the loosest tolerance of the ladder at which its parameters lie
// within 1e-9 (relative, median over a batch) of the tightly converged optimum; each fit ends
// with the parameter covariance. qr: 0 the Cholesky solver, 1 QR. Counters: that tolerance,
// GSL's and the modern fit's median errors against the optimum, whether GSL reached 1e-9, and
// GSL's iterations (summed over a batch).
struct GslMatched {
  std::vector<std::vector<double>> starts;
  zel_bench::gsl::Matched matched;
  double zel_error = 0;
};

// The start values, the matched tolerance and the modern fit's error for `sets` and one solver,
// measured once per process (untimed; the case function runs more than once). key: N, or 0 for
// the batch.
const GslMatched& MatchOnce(std::size_t key, const std::vector<zel_bench::SigmoidData>& sets,
                            bool qr, zel_bench::gsl::Fitter& fitter) {
  namespace g = zel_bench::gsl;
  static std::map<std::pair<std::size_t, bool>, GslMatched> cache;
  auto it = cache.find({key, qr});
  if (it != cache.end()) return it->second;
  GslMatched m;
  std::vector<std::vector<double>> optima;
  std::vector<double> zelErrors;
  for (const auto& d : sets) {
    m.starts.push_back(g::ModernStart(g::Model::boltzmann, d));
    optima.push_back(g::Optimum(g::Model::boltzmann, d));
    const auto r = zel::fit::fit_boltzmann(d.x, d.y);
    zelErrors.push_back(
        g::Error(std::vector<double>(r.parameters.begin(), r.parameters.end()), optima.back()));
  }
  m.matched = g::MatchTolerance(fitter, sets, m.starts, optima, g::kConvergedError, 200);
  m.zel_error = g::Summarise(zelErrors).median;
  return cache.emplace(std::make_pair(key, qr), std::move(m)).first->second;
}

void GslBest(benchmark::State& state, std::size_t key,
             const std::vector<zel_bench::SigmoidData>& sets, bool qr) {
  namespace g = zel_bench::gsl;
  g::Fitter fitter(g::Model::boltzmann, sets.front().x.size(),
                   qr ? gsl_multifit_nlinear_solver_qr : gsl_multifit_nlinear_solver_cholesky,
                   false);
  const GslMatched& m = MatchOnce(key, sets, qr, fitter);
  const g::Stop stop{m.matched.tolerance, m.matched.tolerance, 0.0, 200};
  std::size_t evaluationsF = 0;
  std::size_t evaluationsJ = 0;
  for (auto _ : state) {
    evaluationsF = evaluationsJ = 0;
    for (std::size_t j = 0; j < sets.size(); ++j) {
      const auto& r = fitter.Fit(sets[j], m.starts[j], stop);
      benchmark::DoNotOptimize(r.p.data());
      evaluationsF += r.f_evaluations;
      evaluationsJ += r.J_evaluations;
    }
  }
  state.counters["f_evaluations"] = static_cast<double>(evaluationsF);  // summed over a batch
  state.counters["J_evaluations"] = static_cast<double>(evaluationsJ);
  state.counters["tolerance"] = m.matched.tolerance;
  state.counters["gsl_error"] = m.matched.error.median;
  state.counters["zel_error"] = m.zel_error;
  state.counters["reached"] = m.matched.reached ? 1 : 0;
  state.counters["steps"] = static_cast<double>(m.matched.iterations);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sets.size()));
}

void BM_GSL_best(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  GslBest(state, n, {zel_bench::BoltzmannData(n)}, state.range(1) != 0);
}
BENCHMARK(BM_GSL_best)
    ->Name("BM_GSL_best/boltzmann")
    ->ArgNames({"n", "qr"})
    ->Args({21, 0})
    ->Args({21, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1});

void BM_GSL_best1000x50(benchmark::State& state) {
  GslBest(state, 0, zel_bench::BoltzmannBatch(), state.range(0) != 0);
}
BENCHMARK(BM_GSL_best1000x50)
    ->Name("BM_GSL_best/1000x50")
    ->ArgNames({"qr"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

#endif  // ZEL_HAVE_GSL

}  // namespace
