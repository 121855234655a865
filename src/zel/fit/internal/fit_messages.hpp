#pragma once
// Texts of the fit: printf-style formatting, and the status message built once per fit from
// the reason the iteration stopped.

#include <string>

#include "zel/fit/sigmoid_fit.hpp"

namespace zel::fit::internal {

/// printf-style message text.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

/// Why the iteration stopped: a text, or "<head><a><middle><b>" with a and b as %.3g, formatted
/// once into the result's message.
struct Why {
  std::string text;
  const char* head = nullptr;
  const char* middle = nullptr;
  double a = 0;
  double b = 0;

  Why& operator=(std::string t) {
    text = std::move(t);
    head = nullptr;
    return *this;
  }
  void set(const char* h, double x, const char* m, double y) {
    head = h;
    a = x;
    middle = m;
    b = y;
  }
  void AppendTo(std::string& s) const;
};

/// "<status>: <why>", or for a singular curvature at the result
/// "singular curvature: <status> (<why>), but the curvature at the result is singular".
/// s is cleared first; its storage is kept.
void Message(FitStatus status, const Why& why, bool singular, std::string& s);

}  // namespace zel::fit::internal
