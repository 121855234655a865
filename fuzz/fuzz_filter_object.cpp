// CMkFilterNet driven through random sequences of set-up, Apply (both overloads, random block
// sizes) and Reset. Two objects see the same operations; one filters each block whole, the other
// in two pieces, and every output must agree bit for bit.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "fuzz_input.hpp"
#include "zel/api/c_mk_filter_net.hpp"

using Qor::ZelLib::CMkFilterNet;
using Qor::ZelLib::EnFilterTypeNet;
using zel_fuzz::Fail;

namespace {

// Checks that the block filter's history makes block boundaries invisible in its output. Set-up
// and Reset go to both objects in step, and ApplyBoth sends the same samples through each, whole
// in one and cut in two in the other. The configured flag records whether Apply must be accepted
// or refused. One operation missed on either object would make later comparisons fail.
template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
  // Comparing bytes lets identical NaNs match and tells +0 from -0, which == would not. Empty
  // vectors skip memcmp because their data pointer may be null.
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// The head must be filtered before the tail, because the tail depends on the history the head
// leaves. A cut of 0 or the full size makes one piece empty, which must not disturb that history.
template <typename T>
std::vector<T> ApplySplit(CMkFilterNet& f, const std::vector<T>& block, std::size_t cut) {
  const std::vector<T> head(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(cut));
  const std::vector<T> tail(block.begin() + static_cast<std::ptrdiff_t>(cut), block.end());
  std::vector<T> out = f.Apply(head);
  const std::vector<T> rest = f.Apply(tail);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

template <typename T>
void ApplyBoth(CMkFilterNet& whole, CMkFilterNet& split, const std::vector<T>& block,
               std::size_t cut, bool configured) {
  std::vector<T> a;
  std::vector<T> b;
  try {
    a = whole.Apply(block);
  } catch (const std::logic_error&) {
    // A refusal is right only before the first set-up, and then the second object has to refuse as
    // well.
    if (configured) Fail("Apply refused after set-up");
    try {
      (void)split.Apply(block);
    } catch (const std::logic_error&) {
      return;
    }
    Fail("only one object refused Apply");
  }
  if (!configured) Fail("Apply accepted before set-up");
  b = ApplySplit(split, block, cut);
  if (a.size() != block.size()) Fail("output length");
  if (!SameBits(a, b)) Fail("block-split Apply differs from a whole one");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel_fuzz::FuzzInput in(data, size);
  CMkFilterNet whole;
  CMkFilterNet split;
  bool configured = false;
  int ops = 0;
  // The cap of 64 operations bounds the running time of a long input.
  while (!in.empty() && ops++ < 64) {
    switch (in.Byte() % 6) {
      case 0:
      case 1: {
        const auto ft = static_cast<EnFilterTypeNet>(in.Int32(-1, 4));
        const int order = in.Int32(-2, 40);
        const double ripple = in.Double();
        const double f1 = in.Bool() ? in.Finite(1, 499) : in.Double();
        const double f2 = in.Bool() ? in.Finite(1, 499) : in.Double();
        // With a rate of 1000 the finite corners of 1 to 499 lie below half the sample rate, so a
        // share of the set-ups are realistic designs.
        const int rate = in.Bool() ? 1000 : in.Int32(INT32_MIN, INT32_MAX);
        switch (in.Byte() % 3) {
          case 0:
            whole.SetLowPass(ft, order, ripple, f1, rate);
            split.SetLowPass(ft, order, ripple, f1, rate);
            break;
          case 1:
            whole.SetHighPass(ft, order, ripple, f1, rate);
            split.SetHighPass(ft, order, ripple, f1, rate);
            break;
          default:
            whole.SetBandstop(ft, order, ripple, f1, f2, rate);
            split.SetBandstop(ft, order, ripple, f1, f2, rate);
            break;
        }
        // Any set-up counts, however odd its arguments, and Reset does not clear the flag: Apply
        // must still work after it.
        configured = true;
        break;
      }
      case 2: {
        whole.Reset();
        split.Reset();
        break;
      }
      case 3:
      case 4: {
        const std::vector<double> block = in.Doubles(256);
        const auto cut =
            static_cast<std::size_t>(in.Int(0, static_cast<std::int64_t>(block.size())));
        ApplyBoth(whole, split, block, cut, configured);
        break;
      }
      default: {
        const auto n = static_cast<std::size_t>(in.Int(0, 256));
        std::vector<std::int32_t> block;
        for (std::size_t i = 0; i < n; ++i)
          block.push_back(static_cast<std::int32_t>(in.Int(INT32_MIN, INT32_MAX)));
        // The cut includes both ends, so for n = 4 it ranges from 0 to 4.
        const auto cut = static_cast<std::size_t>(in.Int(0, static_cast<std::int64_t>(n)));
        ApplyBoth(whole, split, block, cut, configured);
        break;
      }
    }
  }
  return 0;
}
