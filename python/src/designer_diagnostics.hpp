#pragma once
/// The one place that collects the filter designer's "mkfilter: ..." lines of the calling thread:
/// while a DesignerDiagnostics lives on a thread, that thread's lines are kept for warn_lines
/// instead of going to standard error.

#include <string>
#include <vector>

#include "zel/filter/diagnostics.hpp"

namespace zelpy {

class DesignerDiagnostics {
 public:
  /// The lines collected so far on this thread.
  const std::vector<std::string>& lines() const noexcept { return capture_.lines(); }

 private:
  zel::filter::ScopedDiagnosticCapture capture_;
};

}  // namespace zelpy
