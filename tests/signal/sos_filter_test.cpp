// The streaming SosFilter: blocks equal one call, nothing allocated per block, and the strong
// guarantee when an allocation fails. This file replaces the allocation functions of the whole
// test binary (counting_allocator.hpp), so that the n-th allocation can be made to fail.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <stdexcept>
#include <vector>

#include "zel/signal/design.hpp"
#include "zel/signal/filtering.hpp"
#include "zel/signal/sos_filter.hpp"

#include "support/counting_allocator.hpp"

namespace {

using zel::signal::Block;
using zel::signal::Section;
using zel::signal::SosFilter;

// The fixed seed makes a run repeatable. The tests compute their expected values from the same
// samples, so no result depends on particular numbers.
std::vector<double> Noise(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(n);
  for (auto& x : v)
    x = u(rng);
  return v;
}

// Stricter than == on the vectors: 0.0 and -0.0 differ, while NaNs with the same bits match. The
// empty case returns early because data() may then be null, which memcmp must not be given.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

TEST(SosFilterStreaming, BlocksInPlaceAndIntoABufferGiveTheBitsOfOneCall) {
  const auto sos = zel::signal::butter_sos(8, std::vector<double>{0.1});
  for (const std::size_t C : {1u, 5u, 16u}) {
    SCOPED_TRACE(C);
    const std::size_t L = 1500;
    const auto x = Noise(C * L, static_cast<unsigned>(C));  // interleaved frames
    std::vector<double> expected(x.size());
    // Two state values per section and channel: with 4 sections for order 8, 5 channels need 40.
    // sosfilt leaves the final state in z, which is compared with the streaming state after the
    // last block.
    std::vector<double> z(C * 2 * sos.size(), 0.0);
    zel::signal::sosfilt(sos, Block<const double>::interleaved(x, C, L),
                         Block<double>::interleaved(expected, C, L), z);
    SosFilter buffered(sos, C);
    SosFilter inPlace(sos, C);
    std::vector<double> out(x.size());
    std::vector<double> data = x;
    std::mt19937 rng(9);
    // Read only after every buffer and both filters exist. The loop below builds nothing but
    // spans, so any increase comes from process.
    const long before = zel_test::Allocations();
    for (std::size_t at = 0; at < L;) {
      // Block lengths run from 0 to 199 frames, and min cuts the last one to the frames left. A
      // draw of 0 sends an empty block, which must leave the state alone; the loop then advances
      // on a later draw.
      const std::size_t n = std::min<std::size_t>(L - at, rng() % 200);
      buffered.process(std::span<const double>(x).subspan(at * C, n * C),
                       std::span<double>(out).subspan(at * C, n * C));
      inPlace.process(std::span<double>(data).subspan(at * C, n * C));
      at += n;
    }
    EXPECT_EQ(zel_test::Allocations(), before) << "process allocated";
    EXPECT_TRUE(SameBits(out, expected));
    EXPECT_TRUE(SameBits(data, expected));
    EXPECT_TRUE(SameBits(buffered.state(), z));
  }
}

TEST(SosFilterStreaming, SteadyStateAndStateRoundTrip) {
  const auto sos = zel::signal::cheby1_sos(5, 1.0, std::vector<double>{0.2, 0.4},
                                           zel::signal::BandType::bandstop);
  SosFilter f(sos, 3);
  // One constant per channel. With the state preset for these inputs, the output must sit at its
  // final level from the first frame, with no transient.
  f.steady_state(std::vector<double>{1.0, -2.0, 0.5});
  std::vector<double> frames(3 * 50);
  for (std::size_t i = 0; i < 50; ++i) {
    frames[3 * i] = 1.0;
    frames[3 * i + 1] = -2.0;
    frames[3 * i + 2] = 0.5;
  }
  const std::vector<double> in = frames;
  f.process(frames);
  // A constant input corresponds to z = 1, where each section's gain is the sum of its numerator
  // coefficients over the sum of its denominator ones. Sections run in cascade, so their gains
  // multiply.
  double gain = 1;
  for (const auto& s : sos)
    gain *= (s[0] + s[1] + s[2]) / (s[3] + s[4] + s[5]);
  for (std::size_t i = 0; i < frames.size(); ++i)
    ASSERT_NEAR(frames[i], in[i] * gain, 1e-12);
  const auto saved = f.state();
  SosFilter g(sos, 3);
  g.set_state(saved);
  EXPECT_TRUE(SameBits(g.state(), saved));
  f.reset();
  EXPECT_EQ(f.state(), std::vector<double>(saved.size(), 0.0));
  EXPECT_THROW(g.set_state(std::vector<double>(3)), std::invalid_argument);
  std::vector<double> four(4), two(2);
  // Input and output lengths differ, 4 against 2.
  EXPECT_THROW(g.process(four, two), std::invalid_argument);
  std::vector<double> odd(4);
  // Four values are not a whole number of 3-channel frames.
  EXPECT_THROW(g.process(odd), std::invalid_argument);
  // The rejected calls above must fail before they touch the state.
  EXPECT_TRUE(SameBits(g.state(), saved));
  EXPECT_THROW(SosFilter(sos, 0), std::invalid_argument);
}

// Every member that allocates is run with the n-th allocation failing, n = 1, 2, ... until it
// succeeds; after each failure the object must be exactly as before: same sections, same state.
TEST(SosFilterAllocationFailure, EveryFailingAllocationLeavesTheObjectUnchanged) {
  const auto sos = zel::signal::butter_sos(6, std::vector<double>{0.3});
  // Order 3 needs fewer sections than order 6, so a replacement abandoned halfway would show in
  // the output or in the state size.
  const auto other = zel::signal::bessel_sos(3, std::vector<double>{0.1});
  const auto probe = Noise(2 * 64, 4);

  // What the filter gives for `probe` from its current state, without changing it.
  const auto fingerprint = [&](const SosFilter& f) {
    // Filtering advances the state, so the probe runs through a copy and f stays as it was. The
    // state is appended to the output, so both are covered by a single comparison.
    SosFilter copy = f;
    std::vector<double> out(probe.size());
    copy.process(probe, out);
    auto st = f.state();
    out.insert(out.end(), st.begin(), st.end());
    return out;
  };

  SosFilter source(other, 2);
  source.steady_state(std::vector<double>{0.5, 0.5});
  using Op = std::function<void(SosFilter&)>;
  const std::vector<std::pair<const char*, Op>> ops = {
      {"copy assignment", [&](SosFilter& f) { f = source; }},
      {"set_sections", [&](SosFilter& f) { f.set_sections(other); }},
      {"steady_state",
       [&](SosFilter& f) {
         f.steady_state(std::vector<double>{1.0, 2.0});
       }},
      {"copy construction",
       [&](SosFilter& f) {
         // The copy is the step that can run out of memory. If it throws, the move assignment is
         // never reached and f keeps its contents.
         SosFilter g(f);
         f = std::move(g);
       }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    bool succeeded = false;
    // The bound of 100 ends the loop if an operation never succeeds; the check after the loop then
    // reports it.
    for (long n = 1; n < 100 && !succeeded; ++n) {
      SosFilter f(sos, 2);
      // Forty frames of two channels move the state away from zero, so a failure that merely
      // cleared it would be noticed.
      std::vector<double> warm(2 * 40, 0.25);
      f.process(warm);
      const auto before = fingerprint(f);
      try {
        // The count is of allocations allowed first: n = 1 passes 0 and the very first one fails.
        // The guard is local to the try block, so it is gone before fingerprint runs again, which
        // itself allocates.
        const zel_test::AllocationFailure failure(n - 1);
        op(f);
        succeeded = true;
      } catch (const std::bad_alloc&) {
      }
      if (!succeeded) {
        ASSERT_TRUE(SameBits(fingerprint(f), before)) << "after failing allocation " << n;
      }
    }
    EXPECT_TRUE(succeeded);
  }
  // Construction that fails leaks nothing (ASan) and throws bad_alloc.
  for (long n = 1; n < 10; ++n) {
    try {
      const zel_test::AllocationFailure failure(n - 1);
      SosFilter f(sos, 4);
      // Construction went through, so larger n would add nothing.
      break;
    } catch (const std::bad_alloc&) {
    }
  }
}

}  // namespace
