#include "zel/filter/design_codes.hpp"

#include <cstddef>

#include "zel/filter/filter_design_state.hpp"

namespace zel::filter {
namespace {

struct Code {
  char first;
  char second;
  unsigned flag;
};

constexpr Code kFilterCodes[] = {{'B', 'e', kBessel},
                                 {'B', 'u', kButterworth},
                                 {'C', 'h', kChebyshev},
                                 {'R', 'e', kResonator},
                                 {'P', 'i', kProportionalIntegral}};

constexpr Code kPassCodes[] = {{'L', 'p', kLowPass},
                               {'H', 'p', kHighPass},
                               {'B', 'p', kBandPass},
                               {'B', 's', kBandStop},
                               {'A', 'p', kAllPass}};

// Reads at most three characters and stops at the first NUL, so a short text is never overrun.
template <std::size_t N>
unsigned Lookup(const char* text, const Code (&codes)[N]) {
  if (text == nullptr || text[0] == '\0' || text[1] == '\0' || text[2] != '\0') return 0;
  for (const Code& c : codes) {
    if (text[0] == c.first && text[1] == c.second) return c.flag;
  }
  return 0;
}

}  // namespace

unsigned parse_filter_code(const char* text) {
  return Lookup(text, kFilterCodes);
}

unsigned parse_pass_code(const char* text) {
  return Lookup(text, kPassCodes);
}

}  // namespace zel::filter
