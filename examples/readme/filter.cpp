// Design a 4th-order Butterworth low-pass at 50 Hz for 1 kHz data, then filter two blocks.
#include <zel/zel.hpp>

#include <cstdio>
#include <vector>

int main() {
  using namespace Qor::ZelLib;
  std::vector<double> b, a;  // numerator and denominator, corner as a fraction of the sample rate
  const int n = mkFilterNet::mkfilter("Bu", 0.0, "Lp", 4, 50.0 / 1000.0, 0.0, b, a);
  std::printf("%d coefficients each, b[0] = %.3e\n", n, b[0]);

  CMkFilterNet lowPass;  // keeps its history from one block to the next
  lowPass.SetLowPass(EnFilterTypeNet::Butterworth, 4, 0.0, 50.0, 1000);
  const std::vector<double> step(100, 1.0);
  lowPass.Apply(step);
  const std::vector<double> out = lowPass.Apply(step);
  std::printf("after 200 samples of a unit step: %.6f\n", out.back());
  return 0;
}
