// Many threads at once run every kind of computation; each result must equal, bit for bit, the
// one computed alone. Run under ThreadSanitizer by the `tsan` preset.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "zel/zel.hpp"

namespace {

using Qor::ZelLib::CMkFilterNet;
using Qor::ZelLib::EnFilterTypeNet;
using Qor::ZelLib::mkFilterNet;
using ZelLibNet::CFitStartParametersNet;
using ZelLibNet::CHarmonicRegressionResultNet;
using ZelLibNet::CZelFilterNet;
using ZelLibNet::CZelFitNet;
using ZelLibNet::EnFitFunctionNet;

using Bits = std::vector<std::uint64_t>;

// Stores the 64-bit pattern instead of the number, so a later == on Bits tells 0.0 from -0.0 and
// treats a NaN as equal to a NaN with the same bits, which comparing doubles would not do.
void Append(Bits& out, double v) {
  std::uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  out.push_back(b);
}
// Braced lists of several values, such as {flag, chisq}, also land here, because they cannot
// initialise a single double.
void Append(Bits& out, const std::vector<double>& v) {
  for (const double x : v)
    Append(out, x);
}

// Stands in for measurement noise without a random generator, so each run sees identical input.
// Only the sine is scaled: with scale 0.02, i = 8 gives 0.02 * sin(2.96) + 0.01 * 1, about 0.0136.
std::vector<double> Wobbly(std::size_t n, double scale) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = scale * std::sin(0.37 * static_cast<double>(i)) + 0.01 * static_cast<double>(i % 7);
  return v;
}

// One computation, with its results flattened to bits. Several threads call the same run at once,
// so it may only read what it captured and must build its working data locally.
struct Job {
  std::string name;
  std::function<Bits()> run;
};

// The lambdas capture x and noise by value, since these locals are gone by the time the jobs run.
std::vector<Job> Jobs() {
  std::vector<Job> jobs;
  const auto x = CZelFitNet::GetEqualyDistributedSamplePoints(0, 20, 199, false);
  const auto noise = Wobbly(x.size(), 0.02);

  jobs.push_back({"sigmoid fits", [x, noise] {
                    Bits out;
                    CFitStartParametersNet settings;
                    settings.NumStartEndAverage = 2;
                    settings.FitWidthFraction = 10;
                    auto y = CZelFitNet::GetBoltzmannCurve(x, {1, 5, 10, 2});
                    for (std::size_t i = 0; i < y.size(); ++i)
                      y[i] += noise[i];
                    std::vector<double> p;
                    double chisq = 0;
                    const bool a = CZelFitNet::FitIOCurve(x, y, EnFitFunctionNet::boltzmann,
                                                          settings, p, chisq);
                    Append(out, p);
                    // The success flag is recorded too, so a fit that fails only under load counts
                    // as a difference. chisq has to be saved here because the second fit reuses
                    // the variable.
                    Append(out, {a ? 1.0 : 0.0, chisq});
                    std::vector<double> xl(x.size());
                    for (std::size_t i = 0; i < x.size(); ++i)
                      xl[i] = x[i] + 1;
                    auto yl = CZelFitNet::GetLogisticCurve(xl, {1, 5, 10, 4});
                    for (std::size_t i = 0; i < yl.size(); ++i)
                      yl[i] += noise[i];
                    std::vector<double> q;
                    const bool b = CZelFitNet::FitIOCurve(xl, yl, EnFitFunctionNet::logistic,
                                                          settings, q, chisq);
                    Append(out, q);
                    Append(out, {b ? 1.0 : 0.0, chisq});
                    return out;
                  }});
  jobs.push_back(
      {"harmonic reports", [noise] {
         // An offset of 2 plus a sine that repeats every 2 * pi / 0.5, about 12.57 samples, with
         // the noise on top.
         std::vector<double> y(noise.size());
         for (std::size_t i = 0; i < y.size(); ++i)
           y[i] = 2 + 0.7 * std::sin(0.5 * static_cast<double>(i)) + noise[i];
         const CHarmonicRegressionResultNet r =
             CZelFitNet::HarmonicRegressionForSampledSignal(y, 12);
         Bits out;
         Append(out, r.Estimates);
         Append(out, r.StdError());
         Append(out, r.TStatistic());
         Append(out, r.PValue());
         Append(out, {r.TotalSumOfSquares, r.ChiSqr, r.FStat, r.FStatPValue, r.Amplitude(),
                      r.PhaseInRadian(), r.AdjustedRSquare()});
         // Takes the full 3 x 3 matrix, both triangles, so nine values are compared.
         for (int i = 0; i < 3; ++i)
           for (int j = 0; j < 3; ++j)
             Append(out, r.CovMatrix(static_cast<std::size_t>(i), static_cast<std::size_t>(j)));
         return out;
       }});
  jobs.push_back({"line fits", [x, noise] {
                    std::vector<double> y(x.size());
                    for (std::size_t i = 0; i < x.size(); ++i)
                      y[i] = 3 - 0.5 * x[i] + noise[i];
                    std::vector<double> w(x.size(), 0.3);
                    Bits out;
                    const auto a = CZelFitNet::LinearRegressionFit(x, y, true);
                    const auto b = CZelFitNet::WeightedLinearRegressionFitNet(x, y, w, true);
                    // The braced list compiles only while both fits return the same type.
                    for (const auto& r : {a, b}) {
                      Append(out, {r.Ordinate, r.Slope, r.SigmaOrdinate, r.SigmaSlope, r.chi2});
                    }
                    return out;
                  }});
  jobs.push_back({"savgol", [] {
                    Bits out;
                    for (int m = 0; m <= 4; ++m) {
                      std::vector<double> c(25);
                      // The 25 weights are 12 on the left, 12 on the right and the centre point. A
                      // first derivative needs a polynomial of degree 1 or more, so m = 0 asks for
                      // derivative order 0.
                      CZelFilterNet::savgol(c, 25, 12, 12, m > 0 ? 1 : 0, m);
                      Append(out, c);
                    }
                    return out;
                  }});
  jobs.push_back({"designs", [] {
                    Bits out;
                    const char* families[] = {"Be", "Bu", "Ch"};
                    const char* passes[] = {"Lp", "Hp", "Bp", "Bs"};
                    for (const char* f : families) {
                      for (const char* p : passes) {
                        // Fresh vectors for each of the 12 combinations, so no design starts from
                        // the coefficients of the one before.
                        std::vector<double> xc;
                        std::vector<double> yc;
                        mkFilterNet::mkfilter(f, -0.5, p, 4, 0.1, 0.2, xc, yc);
                        Append(out, xc);
                        Append(out, yc);
                      }
                    }
                    std::vector<double> xc;
                    std::vector<double> yc;
                    mkFilterNet::mkfilter("Re", 10, "Bp", 0, 0.1, 0.1, xc, yc);
                    Append(out, xc);
                    Append(out, yc);
                    return out;
                  }});
  jobs.push_back({"filter object", [noise] {
                    // The object is local to the run, so threads never share a filter; only state
                    // inside the library could link them.
                    CMkFilterNet f;
                    f.SetLowPass(EnFilterTypeNet::Butterworth, 4, 0, 100, 1000);
                    std::vector<double> signal(noise.size());
                    // A noisy step: samples 0 to 20 sit around 0, those from 21 on around 1.
                    for (std::size_t i = 0; i < signal.size(); ++i)
                      signal[i] = (i > 20 ? 1.0 : 0.0) + noise[i];
                    Bits out;
                    Append(out, f.Apply(signal));
                    // Filtering the same signal again also records whatever the first call left in
                    // the object, and the band-stop setting then reconfigures an object already
                    // used.
                    Append(out, f.Apply(signal));
                    f.SetBandstop(EnFilterTypeNet::Chebyshev, 2, -1, 80, 120, 1000);
                    Append(out, f.Apply(signal));
                    return out;
                  }});
  return jobs;
}

// Runs each job once on this thread for the expected bits, then has many threads repeat them all
// in shifted orders and counts the differences.
TEST(Concurrency, EveryResultEqualsTheOneComputedAlone) {
  const std::vector<Job> jobs = Jobs();
  std::vector<Bits> alone;
  for (const Job& job : jobs)
    alone.push_back(job.run());

  // hardware_concurrency may return 0 when the count is unknown; the minimum of 8 still gives real
  // overlap.
  const unsigned threads = std::max(8u, std::thread::hardware_concurrency());
  constexpr int kRounds = 6;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    // t is copied because the loop changes it while threads start. The rest is captured by
    // reference, which holds because the threads are joined before those locals go away.
    pool.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t j = 0; j < jobs.size(); ++j) {
          // Rotates the starting job by thread and round, while j still visits each job once per
          // round. With six jobs, thread 1 in round 2 runs 3, 4, 5, 0, 1, 2. Different jobs
          // therefore overlap, and with eight or more threads some also start on the same one.
          const std::size_t k = (j + t + static_cast<std::size_t>(round)) % jobs.size();
          if (jobs[k].run() != alone[k]) mismatches.fetch_add(1);
        }
      }
    });
  }
  // Joining first makes the count final before it is checked.
  for (std::thread& th : pool)
    th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
