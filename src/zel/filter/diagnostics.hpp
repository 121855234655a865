#pragma once
/// Capture of the filter designer's diagnostic lines. The designer writes each diagnostic as one
/// line beginning "mkfilter: " to standard error; a ScopedDiagnosticCapture alive on a thread
/// collects that thread's lines instead.

#include <string>
#include <vector>

namespace zel::filter {

/// RAII guard: from construction to destruction, every "mkfilter: " line that the designer
/// produces on the constructing thread is appended to lines() (without its final newline) and
/// is not written to standard error. Lines of other threads are not affected. Guards nest: the
/// innermost live guard of a thread collects, and destroying it gives collection back to the one
/// it replaced (or to standard error). Destroy guards in reverse order of construction on the
/// thread that made them. Construction and destruction throw nothing; should appending a line
/// fail for want of memory, that line goes to standard error instead.
class ScopedDiagnosticCapture {
 public:
  ScopedDiagnosticCapture() noexcept;
  ~ScopedDiagnosticCapture();
  ScopedDiagnosticCapture(const ScopedDiagnosticCapture&) = delete;
  ScopedDiagnosticCapture& operator=(const ScopedDiagnosticCapture&) = delete;

  /// The lines collected so far, oldest first, each without its trailing newline.
  const std::vector<std::string>& lines() const noexcept { return lines_; }

 private:
  friend struct DiagnosticSinkAccess;
  std::vector<std::string> lines_;
  ScopedDiagnosticCapture* previous_;
};

}  // namespace zel::filter
