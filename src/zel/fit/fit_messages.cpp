/*
 * Turns the outcome of a fit into text. A status maps to a fixed phrase, and a reason, given
 * either as ready text or as two numbers with words around them, is appended to it in the caller's
 * string. Numbers are written straight into that string with std::to_chars, so the locale plays no
 * part. The only state kept between calls is one formatted number per thread, which needs no lock.
 */
#include "zel/fit/internal/fit_messages.hpp"

#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zel::fit {

bool converged(FitStatus status) noexcept {
  return status == FitStatus::converged_chi_square || status == FitStatus::converged_step ||
         status == FitStatus::converged_gradient || status == FitStatus::converged_exact;
}

const char* to_string(FitStatus status) noexcept {
  switch (status) {
    case FitStatus::converged_chi_square:
      return "converged (relative chi-square change)";
    case FitStatus::converged_step:
      return "converged (relative step)";
    case FitStatus::converged_gradient:
      return "converged (gradient)";
    case FitStatus::converged_exact:
      return "converged (exact fit)";
    case FitStatus::iteration_limit:
      return "iteration limit";
    case FitStatus::stalled:
      return "stalled";
    case FitStatus::singular_curvature:
      return "singular curvature";
    case FitStatus::non_finite_data:
      return "non-finite data";
    case FitStatus::too_few_points:
      return "too few points";
    case FitStatus::invalid_start:
      return "invalid start values";
    case FitStatus::cancelled:
      return "cancelled";
  }
  // Reached only by a value outside the listed cases; with no default label, compilers can warn
  // when a new status is not handled.
  return "unknown";
}

namespace internal {

namespace {

// Appends v as printf's %.3g would.
void AppendShort(std::string& s, double v) {
  char buffer[32];
  // Three significant digits: 0.000123456 gives 0.000123 and 1234567 gives 1.23e+06. to_chars
  // writes no terminating null, so the length comes from end.ptr.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 3);
  s.append(buffer, end.ptr);
}

// The same for a value that repeats from fit to fit (a tolerance): the last text is kept per
// thread, keyed by the bits of the value.
void AppendShortRepeated(std::string& s, double v) {
  struct Last {
    std::uint64_t bits = 0x7ff8dead00000000;  // a NaN no caller passes
    char text[32] = {};
    std::size_t length = 0;
  };
  thread_local Last last;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  // Comparing bits rather than values lets a repeated NaN match and keeps 0.0 and -0.0 apart.
  if (bits != last.bits) {
    const auto end =
        std::to_chars(last.text, last.text + sizeof last.text, v, std::chars_format::general, 3);
    last.length = static_cast<std::size_t>(end.ptr - last.text);
    last.bits = bits;
  }
  s.append(last.text, last.length);
}

}  // namespace

std::string Format(const char* fmt, ...) {
  char buffer[256];
  va_list args;
  va_start(args, fmt);
  // Output beyond 255 characters is cut off, still null-terminated.
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

void Why::AppendTo(std::string& s) const {
  // A null head selects the ready text; a, middle and b are then ignored.
  if (head == nullptr) {
    s += text;
    return;
  }
  s += head;
  AppendShort(s, a);
  s += middle;
  // b takes the cached path, so it should be the number that seldom changes.
  AppendShortRepeated(s, b);
}

[[gnu::noinline]] void Message(FitStatus status, const Why& why, bool singular, std::string& s) {
  s.clear();
  s.reserve(96 + why.text.size());
  if (singular) {
    s += to_string(FitStatus::singular_curvature);
    s += ": ";
  }
  s += to_string(status);
  // With singular set, converged_gradient reads "singular curvature: converged (gradient)
  // (reason), but the curvature at the result is singular"; otherwise "converged (gradient):
  // reason".
  s += singular ? " (" : ": ";
  why.AppendTo(s);
  if (singular) s += "), but the curvature at the result is singular";
}

}  // namespace internal

}  // namespace zel::fit
