// zel_bench_data: a digest of every workload of bench_data.hpp, so that bench/peers.py can check
// that its own rebuild of the data is the same, bit for bit. Prints one JSON object: workload name
// -> [number of values, digest], the digest sum_i bits(v_i) * (2i + 1) mod 2^64 over the values
// in order (the arrays of a workload one after another).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_data.hpp"

namespace {

struct Digest {
  std::uint64_t sum = 0;
  std::uint64_t count = 0;

  void Add(const std::vector<double>& values) {
    for (const double v : values) {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &v, sizeof bits);
      sum += bits * (2 * count + 1);
      ++count;
    }
  }
};

bool first = true;

void Print(const std::string& name, const Digest& d) {
  std::printf("%s\n  \"%s\": [%llu, \"%016llx\"]", first ? "{" : ",", name.c_str(),
              static_cast<unsigned long long>(d.count), static_cast<unsigned long long>(d.sum));
  first = false;
}

}  // namespace

int main() {
  for (const std::size_t n : {std::size_t{21}, std::size_t{1000}, std::size_t{100000}}) {
    Digest b, l;
    const auto bd = zel_bench::BoltzmannData(n);
    b.Add(bd.x);
    b.Add(bd.y);
    Print("boltzmann/" + std::to_string(n), b);
    const auto ld = zel_bench::LogisticData(n);
    l.Add(ld.x);
    l.Add(ld.y);
    Print("logistic/" + std::to_string(n), l);
  }
  Digest batch;
  for (const auto& d : zel_bench::BoltzmannBatch()) {
    batch.Add(d.x);
    batch.Add(d.y);
  }
  Print("batch/boltzmann", batch);
  for (const std::size_t n : {std::size_t{1000}, std::size_t{1000000}}) {
    Digest d;
    const auto line = zel_bench::MakeLine(n);
    d.Add(line.x);
    d.Add(line.y);
    d.Add(line.w);
    Print("line/" + std::to_string(n), d);
  }
  for (const int n : {1000, 1000000, 10000000}) {
    Digest d;
    d.Add(zel_bench::NoisyHarmonic(n, zel_bench::kHarmonicPeriod));
    Print("harmonic/" + std::to_string(n), d);
  }
  for (const auto& [m, n] : {std::pair<int, int>{1000, 3}, {200, 20}, {1000000, 3}}) {
    Digest d;
    d.Add(zel_bench::SvdSource(m, n));
    Print("svd/" + std::to_string(m) + "x" + std::to_string(n), d);
  }
  for (const std::size_t n : {zel_bench::kFilterBlock, zel_bench::kLongFilterBlock}) {
    Digest d;
    d.Add(zel_bench::FilterNoise<double>(n));
    Print("noise/" + std::to_string(n), d);
  }
  {
    Digest d;
    d.Add(zel_bench::SignalNoise(1000000));
    Print("signal_noise/1000000", d);
  }
  {
    Digest d;
    d.Add(zel_bench::FitManyCurves(zel_bench::EvenGrid(0, 20, zel_bench::kManyColumns),
                                   zel_bench::kManyRows));
    Print("fit_many/100000x21", d);
  }
  {
    Digest d;
    const auto c = zel_bench::CosinorData(1000000);
    d.Add(c.t);
    d.Add(c.y);
    Print("cosinor/1000000", d);
  }
  std::printf("\n}\n");
  return 0;
}
