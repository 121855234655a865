// zel_fit_accuracy: the accuracy zel's sigmoid fits reach on the workloads of zel_bench, against
// a tightly converged optimum, and the GSL tolerance that reaches the same accuracy. Prints one
// JSON object keyed by case ("boltzmann/21", ..., "batch/boltzmann"); bench/peers.py reads it to
// stop SciPy at the same accuracy. An error is max_k |p_k - p*_k| / |p*_k|; a batch is matched
// on the median of its fits' errors and also reports the worst; "target" is the accuracy the
// peers are asked for (zel's, or 1e-9 where zel comes closer).

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "gsl_sigmoid.hpp"

namespace {

void PrintVector(const std::vector<double>& v) {
  std::printf("[");
  for (std::size_t k = 0; k < v.size(); ++k)
    std::printf("%s%.17g", k ? ", " : "", v[k]);
  std::printf("]");
}

void PrintCase(const std::string& key, zel_bench::gsl::Model model,
               const std::vector<zel_bench::SigmoidData>& sets, bool last) {
  const zel_bench::gsl::Accuracy a = zel_bench::gsl::MeasureAccuracy(model, sets);
  std::printf(
      "  \"%s\": {\"zel_error\": %.17g, \"zel_worst\": %.17g, \"target\": %.17g,\n"
      "    \"gsl_reached\": %s, \"gsl_tolerance\": %.17g, \"gsl_error\": %.17g,"
      " \"gsl_worst\": %.17g, \"gsl_iterations\": %zu,\n    \"zel\": [",
      key.c_str(), a.zel_error.median, a.zel_error.worst, a.target,
      a.gsl.reached ? "true" : "false", a.gsl.tolerance, a.gsl.error.median, a.gsl.error.worst,
      a.gsl.iterations);
  for (std::size_t j = 0; j < a.zel.size(); ++j) {
    if (j) std::printf(", ");
    PrintVector(a.zel[j]);
  }
  std::printf("],\n    \"optimum\": [");
  for (std::size_t j = 0; j < a.optima.size(); ++j) {
    if (j) std::printf(", ");
    PrintVector(a.optima[j]);
  }
  std::printf("]}%s\n", last ? "" : ",");
}

}  // namespace

int main() {
  using zel_bench::gsl::Model;
  std::printf("{\n");
  for (const std::size_t n : {std::size_t{21}, std::size_t{1000}, std::size_t{100000}}) {
    PrintCase("boltzmann/" + std::to_string(n), Model::boltzmann, {zel_bench::BoltzmannData(n)},
              false);
    PrintCase("logistic/" + std::to_string(n), Model::logistic, {zel_bench::LogisticData(n)},
              false);
  }
  PrintCase("batch/boltzmann", Model::boltzmann, zel_bench::BoltzmannBatch(), true);
  std::printf("}\n");
  return 0;
}
