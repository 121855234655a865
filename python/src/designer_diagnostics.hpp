#pragma once
/// The one place that collects the filter designer's "mkfilter: ..." lines of the calling thread.
/// With the library's thread-local capture guard available, lines written while a
/// DesignerDiagnostics lives on this thread are kept for warn_lines instead of going to stderr;
/// without it they stay on stderr and lines() is empty.

#include <string>
#include <vector>

#if __has_include("zel/filter/diagnostics.hpp")
#include "zel/filter/diagnostics.hpp"
#define ZELPY_DESIGNER_CAPTURE 1
#endif

namespace zelpy {

/// True when the designer's lines are collected (and so issued as zel.ZelWarning).
inline constexpr bool kDesignerCapture =
#ifdef ZELPY_DESIGNER_CAPTURE
    true;
#else
    false;
#endif

class DesignerDiagnostics {
 public:
  /// The lines collected so far on this thread.
  std::vector<std::string> lines() const {
#ifdef ZELPY_DESIGNER_CAPTURE
    return capture_.lines();
#else
    return {};
#endif
  }

 private:
#ifdef ZELPY_DESIGNER_CAPTURE
  zel::filter::ScopedDiagnosticCapture capture_;
#endif
};

}  // namespace zelpy
