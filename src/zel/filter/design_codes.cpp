/*
 * Turns two-letter design texts into single-bit flags and decides which pairs of flags form a
 * design. Each text, NUL-terminated or counted, ends up in the same table search, where 0 means no
 * match. Reading a code pair does not reject anything: an unknown text travels on as flag 0 beside
 * its characters, and is_design then answers false for it.
 */
#include "zel/filter/design_codes.hpp"

#include <cstddef>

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

// Matching is exact and case-sensitive: "Lp" gives 32, "lp" gives 0. N is deduced from the table,
// so an added row is searched without further change.
template <std::size_t N>
unsigned lookup(std::string_view text, const Code (&codes)[N]) {
  if (text.size() != 2) return 0;
  for (const Code& c : codes) {
    if (text[0] == c.first && text[1] == c.second) return c.flag;
  }
  return 0;
}

// Reads at most three characters and stops at the first NUL, so a short text is never overrun.
std::string_view leading_code(const char* text) {
  // The tests must stay in this order, since each proves that the next character exists. The empty
  // view returned on failure has size 0, which lookup turns into 0.
  if (text == nullptr || text[0] == '\0' || text[1] == '\0' || text[2] != '\0') return {};
  return {text, 2};
}

}  // namespace

unsigned parse_filter_code(const char* text) {
  return lookup(leading_code(text), kFilterCodes);
}

unsigned parse_pass_code(const char* text) {
  return lookup(leading_code(text), kPassCodes);
}

unsigned parse_filter_code(std::string_view text) {
  return lookup(text, kFilterCodes);
}

unsigned parse_pass_code(std::string_view text) {
  return lookup(text, kPassCodes);
}

// The views are stored, not the characters, so the caller's texts must outlive the result.
DesignCodes read_design_codes(std::string_view filtertype, std::string_view passtype) {
  return {parse_filter_code(filtertype), parse_pass_code(passtype), filtertype, passtype};
}

bool is_design(unsigned filter_flag, unsigned pass_flag) {
  // Flags are compared whole, not as masks: kBandShapes (384) fits no case although both its bits
  // would.
  switch (filter_flag) {
    case kResonator:
      return pass_flag == kBandPass || pass_flag == kBandStop || pass_flag == kAllPass;
    case kBessel:
    case kButterworth:
    case kChebyshev:
    case kProportionalIntegral:
      return pass_flag == kLowPass || pass_flag == kHighPass || pass_flag == kBandPass ||
             pass_flag == kBandStop;
    default:
      return false;
  }
}

}  // namespace zel::filter
