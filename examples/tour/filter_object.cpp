// A noisy step filtered in two blocks by a Butterworth low-pass; the object keeps its history.

#include <zel/zel.hpp>

#include <cstdint>
#include <random>

#include "tour.hpp"

namespace tour {

void FilterObject() {
  using Qor::ZelLib::CMkFilterNet;
  using Qor::ZelLib::EnFilterTypeNet;
  Heading("Block filter: a noisy step through a Butterworth low-pass");

  // A step from 0 to 1 at sample 4, with uniform noise of +-0.1.
  std::mt19937 rng(42);
  std::vector<double> first(10);
  std::vector<double> second(10);
  for (std::size_t i = 0; i < 20; ++i) {
    const double noise = static_cast<double>(static_cast<std::int32_t>(rng() % 2001u) - 1000) / 1e4;
    (i < 10 ? first[i] : second[i - 10]) = (i >= 4 ? 1.0 : 0.0) + noise;
  }

  CMkFilterNet lowPass;
  lowPass.SetLowPass(EnFilterTypeNet::Butterworth, 2, 0, 100, 1000);
  const auto y1 = lowPass.Apply(first);
  const auto y2 = lowPass.Apply(second);
  PrintRow("block 1 in", first);
  PrintRow("block 1 out", y1);
  PrintRow("block 2 in", second);
  PrintRow("block 2 out", y2);
  std::printf("            order 2, corner 100 Hz at 1000 samples/s\n");

  // The same signal in one block gives the same outputs.
  std::vector<double> whole(first);
  whole.insert(whole.end(), second.begin(), second.end());
  lowPass.Reset();
  const auto y = lowPass.Apply(whole);
  bool same = true;
  for (std::size_t i = 0; i < 10; ++i)
    same = same && y[i] == y1[i] && y[i + 10] == y2[i];
  std::printf("            one block of 20 gives the same outputs: %s\n", same ? "yes" : "no");
}

}  // namespace tour
