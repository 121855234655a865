// Many threads call the signal functions at once on shared inputs; each result must equal, bit
// for bit, the one computed alone. Run under ThreadSanitizer by the `tsan` preset.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "zel/signal/design.hpp"
#include "zel/signal/filtering.hpp"
#include "zel/signal/frequency_response.hpp"
#include "zel/signal/savgol_filter.hpp"
#include "zel/signal/sos_filter.hpp"

namespace {

using Bits = std::vector<std::uint64_t>;

// Stores every double as its 64-bit pattern, so comparing two Bits tells -0.0 from +0.0 and lets a
// NaN match the same NaN, which == on doubles would not.
void Append(Bits& out, const std::vector<double>& v) {
  for (const double x : v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    out.push_back(b);
  }
}

TEST(SignalThreads, ConcurrentCallsOnSharedInputsGiveTheSerialBits) {
  std::vector<double> x(4000);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = std::sin(0.01 * static_cast<double>(i)) + 0.3 * std::cos(1.7 * static_cast<double>(i));
  const auto sos = zel::signal::butter_sos(8, std::vector<double>{0.1});
  const auto ba = zel::signal::cheby1_ba(4, 1.0, std::vector<double>{0.2});

  // The lambdas capture by reference, so all threads read the same const sos and ba and the same
  // x, which nothing writes after this point. Output goes to locals of the call.
  const std::vector<std::function<Bits()>> jobs = {
      [&] {
        Bits b;
        for (const auto& s : zel::signal::butter_sos(12, std::vector<double>{45.0, 55.0},
                                                     zel::signal::BandType::bandstop, 1000.0))
          Append(b, std::vector<double>(s.begin(), s.end()));
        const auto z =
            zel::signal::bessel(9, std::vector<double>{0.3}, zel::signal::BandType::highpass);
        for (const auto& p : z.p)
          Append(b, {p.real(), p.imag()});
        return b;
      },
      [&] {
        Bits b;
        Append(b, zel::signal::sosfilt(sos, x).y);
        Append(b, zel::signal::lfilter(ba.b, ba.a, x).y);
        return b;
      },
      [&] {
        Bits b;
        Append(b, zel::signal::sosfiltfilt(sos, x));
        Append(b, zel::signal::filtfilt(ba.b, ba.a, x, zel::signal::PadType::even));
        return b;
      },
      [&] {
        Bits b;
        Append(b, zel::signal::savgol_filter(x, 25, 4));
        Append(b, zel::signal::savgol_filter(x, 51, 6, 1, 0.5, zel::signal::SavgolMode::mirror));
        return b;
      },
      [&] {
        Bits b;
        const auto r = zel::signal::sosfreqz(sos, 256);
        for (const auto& h : r.h)
          Append(b, {h.real(), h.imag()});
        Append(b, zel::signal::group_delay(ba.b, ba.a, 128).gd);
        return b;
      },
      [&] {
        // Built anew in each call, so no filter object is shared between threads or carried over
        // from an earlier call.
        zel::signal::SosFilter f(sos, 3);
        std::vector<double> frames(3 * 1000);
        for (std::size_t i = 0; i < frames.size(); ++i)
          frames[i] = x[i % x.size()];
        f.process(frames);
        Bits b;
        Append(b, frames);
        return b;
      },
  };
  // The baseline is complete before the first thread starts, and is indexed like jobs.
  std::vector<Bits> serial;
  for (const auto& job : jobs)
    serial.push_back(job());

  constexpr int kThreads = 12;
  // Sized up front and never resized while threads run: each thread appends to its own inner
  // vector, so no lock is needed.
  std::vector<std::vector<Bits>> results(kThreads);
  std::vector<std::thread> threads;
  // t is captured by value because the loop goes on changing it while the threads run.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Thread t starts at job t % 6, so different jobs overlap in time, while threads 0 and 6
      // begin with the same one.
      for (int round = 0; round < 2; ++round)
        for (std::size_t j = 0; j < jobs.size(); ++j)
          results[static_cast<std::size_t>(t)].push_back(
              jobs[(j + static_cast<std::size_t>(t)) % jobs.size()]());
    });
  // Joining comes before any ASSERT: a failed one returns from the test, and destroying a joinable
  // std::thread terminates the program.
  for (auto& th : threads)
    th.join();
  for (int t = 0; t < kThreads; ++t)
    for (std::size_t k = 0; k < results[static_cast<std::size_t>(t)].size(); ++k) {
      // Undoes the rotation: for t = 8, k = 7 is the second call of round two, job (1 + 8) % 6 =
      // 3.
      const std::size_t j = (k % jobs.size() + static_cast<std::size_t>(t)) % jobs.size();
      ASSERT_EQ(results[static_cast<std::size_t>(t)][k], serial[j])
          << "thread " << t << " job " << j;
    }
}

}  // namespace
