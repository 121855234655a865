#pragma once
// Decodes a fuzzer's bytes into the arguments of a call: bounded integers, codes, and doubles
// that favour the values numerical code gets wrong (NaN, infinities, signed zeros, subnormals,
// extremes, small integers) over uniformly random bit patterns.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace zel_fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }

  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  bool Bool() { return (Byte() & 1) != 0; }

  /// An integer in [lo, hi]; the extremes of the range come up often.
  std::int64_t Int(std::int64_t lo, std::int64_t hi) {
    const std::uint8_t selector = Byte();
    if (selector < 16) return lo;
    if (selector < 32) return hi;
    std::uint64_t raw = 0;
    for (int i = 0; i < 4; ++i)
      raw = (raw << 8) | Byte();
    const auto span = static_cast<std::uint64_t>(hi - lo) + 1;
    return lo + static_cast<std::int64_t>(span == 0 ? raw : raw % span);
  }

  int Int32(std::int64_t lo, std::int64_t hi) { return static_cast<int>(Int(lo, hi)); }

  /// A double: a special value, a small integer, a moderate random value or raw bits.
  double Double() {
    static const double kSpecial[] = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.5,
        2.0,
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::epsilon(),
        1e-300,
        1e300,
        185.0,
        -185.0,
        180.0,
        1e-10,
        0.1,
    };
    constexpr std::size_t kSpecialCount = sizeof(kSpecial) / sizeof(kSpecial[0]);
    const std::uint8_t selector = Byte();
    if (selector < 64) return kSpecial[Byte() % kSpecialCount];
    if (selector < 128) return static_cast<double>(static_cast<std::int8_t>(Byte()));
    if (selector < 224) {
      const double mantissa = static_cast<double>(Int(-1000000, 1000000)) / 1000.0;
      return std::ldexp(mantissa, static_cast<int>(static_cast<std::int8_t>(Byte())) / 8);
    }
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
      bits = (bits << 8) | Byte();
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

  /// A double in a moderate finite range, for arguments that only set a scale.
  double Finite(double lo, double hi) {
    const double u = static_cast<double>(Int(0, 1 << 20)) / static_cast<double>(1 << 20);
    return lo + (hi - lo) * u;
  }

  std::vector<double> Doubles(std::size_t maxCount) {
    const auto n = static_cast<std::size_t>(Int(0, static_cast<std::int64_t>(maxCount)));
    std::vector<double> v;
    v.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
      v.push_back(Double());
    return v;
  }

  /// One of `choices`, or now and then a mangled text.
  std::string Code(const std::vector<std::string>& choices) {
    const std::uint8_t selector = Byte();
    if (selector < 224 && !choices.empty()) return choices[selector % choices.size()];
    std::string s;
    const int n = Int32(0, 4);
    for (int i = 0; i < n; ++i)
      s.push_back(static_cast<char>(Byte()));
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

/// Stops the fuzzer with a message: a property the library documents does not hold.
[[noreturn]] void Fail(const char* what);

}  // namespace zel_fuzz

#include <new>
#include <stdexcept>

#include "zel/api/platform.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/core/numeric_error.hpp"

namespace zel_fuzz {

/// Runs `call`; the exceptions the library documents are swallowed (and reported through the
/// return value), any other one escapes to the fuzzer as a finding.
template <typename Call>
bool Documented(Call&& call) {
  try {
    call();
    return true;
  } catch (const ExcZel&) {
  } catch (const System::Exception&) {
  } catch (const std::bad_alloc&) {
  } catch (const std::out_of_range&) {
  } catch (const std::logic_error&) {
  }
  return false;
}

/// The same for the modern layer, which documents fewer: std::invalid_argument for a bad
/// argument, zel::numeric_error for a numeric failure, std::bad_alloc.
template <typename Call>
bool DocumentedModern(Call&& call) {
  try {
    call();
    return true;
  } catch (const std::invalid_argument&) {
  } catch (const zel::numeric_error&) {
  } catch (const std::bad_alloc&) {
  }
  return false;
}

}  // namespace zel_fuzz
