#pragma once
// FNV-1a over the bit patterns of doubles, so that any change of any bit changes the hash. The
// recorded-bits suites pin a routine's outputs over many inputs with one number per table row.

#include <cstdint>
#include <cstring>

namespace zel_test {

class BitHash {
 public:
  void Add(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    Add(bits);
  }
  void Add(std::uint64_t bits) {
    for (int b = 0; b < 8; ++b) {
      h_ ^= (bits >> (8 * b)) & 0xff;
      h_ *= 0x100000001b3ULL;
    }
  }
  std::uint64_t Value() const { return h_; }

 private:
  std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

}  // namespace zel_test
