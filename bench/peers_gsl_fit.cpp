// GSL's nonlinear least squares (trust-region Levenberg-Marquardt, analytic Jacobian) on the
// sigmoid fit workloads: same points, standard deviation 0.1 per point, the start values zel's fit
// driver estimates, and the parameter covariance at the end of every fit. Three ways to stop it:
// GSL's usual xtol = gtol = 1e-8; the tolerance at which it reaches the accuracy zel's fit reached
// on the same data ("matched"); and, for the choice of the solver, the default QR solver at 1e-8.
#ifdef ZEL_HAVE_GSL

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_data.hpp"
#include "gsl_sigmoid.hpp"

namespace {

using zel_bench::SigmoidData;
using zel_bench::gsl::Model;

enum class Stopping { usual, matched, qr };

std::vector<SigmoidData> Sets(Model model, std::size_t n) {
  if (n == 0) return zel_bench::BoltzmannBatch();
  return {model == Model::boltzmann ? zel_bench::BoltzmannData(n) : zel_bench::LogisticData(n)};
}

// The accuracy zel reaches on the data of a case and GSL's matching tolerance, measured once per
// process (untimed).
const zel_bench::gsl::Accuracy& AccuracyOf(Model model, std::size_t n,
                                           const std::vector<SigmoidData>& sets) {
  static std::map<std::pair<Model, std::size_t>, zel_bench::gsl::Accuracy> cache;
  auto it = cache.find({model, n});
  if (it == cache.end())
    it =
        cache.emplace(std::make_pair(model, n), zel_bench::gsl::MeasureAccuracy(model, sets)).first;
  return it->second;
}

// Every fit of the case per iteration (one, or the batch), one workspace for all of them.
// n = 0 is the batch of BoltzmannBatch(). Counters: steps, GSL's iterations (summed over a batch),
// chi^2 of the last fit, and for matched stopping the tolerance, zel's accuracy, the accuracy
// asked for, whether GSL reached it and the one it reached.
void RunFits(benchmark::State& state, Model model, std::size_t n, Stopping stopping) {
  const std::vector<SigmoidData> sets = Sets(model, n);
  zel_bench::gsl::Stop stop;
  if (stopping == Stopping::matched) {
    const auto& a = AccuracyOf(model, n, sets);
    stop.xtol = stop.gtol = a.gsl.tolerance;
    state.counters["tolerance"] = a.gsl.tolerance;
    state.counters["zel_error"] = a.zel_error.median;
    state.counters["target"] = a.target;
    state.counters["reached"] = a.gsl.reached ? 1 : 0;
    state.counters["gsl_error"] = a.gsl.error.median;
  }
  zel_bench::gsl::Fitter fitter(model, sets.front().x.size(),
                                stopping == Stopping::qr ? gsl_multifit_nlinear_solver_qr
                                                         : gsl_multifit_nlinear_solver_cholesky);
  std::size_t iterations = 0;
  double chisq = 0;
  for (auto _ : state) {
    iterations = 0;
    for (const auto& d : sets) {
      const auto& r = fitter.Fit(model, d, stop);
      iterations += r.iterations;
      chisq = r.chisq;
      benchmark::DoNotOptimize(r.p.data());
    }
  }
  state.counters["steps"] = static_cast<double>(iterations);
  state.counters["chisq"] = chisq;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sets.size()));
}

const bool kRegistered = [] {
  const std::pair<Stopping, const char*> kinds[] = {
      {Stopping::usual, "BM_GSL_multifit_nlinear"},
      {Stopping::matched, "BM_GSL_multifit_nlinear_matched"},
      {Stopping::qr, "BM_GSL_multifit_nlinear_qr"}};
  const std::pair<Model, const char*> models[] = {{Model::boltzmann, "boltzmann"},
                                                  {Model::logistic, "logistic"}};
  for (const auto& [stopping, prefix] : kinds) {
    for (const auto& [model, name] : models) {
      for (const std::size_t n : {std::size_t{21}, std::size_t{1000}, std::size_t{100000}}) {
        benchmark::RegisterBenchmark(
            (std::string(prefix) + "/" + name + "/" + std::to_string(n)).c_str(),
            [model = model, n, stopping = stopping](benchmark::State& state) {
              RunFits(state, model, n, stopping);
            });
      }
    }
    benchmark::RegisterBenchmark((std::string(prefix) + "/batch/boltzmann").c_str(),
                                 [stopping = stopping](benchmark::State& state) {
                                   RunFits(state, Model::boltzmann, 0, stopping);
                                 })
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

#endif  // ZEL_HAVE_GSL
