/*
 * Routes each formatted diagnostic line either to the calling thread's innermost capture or to
 * standard error, and makes code texts printable for such lines. Captures form a per-thread stack
 * linked through previous_, with t_capture as its top. A line that cannot be stored for lack of
 * memory falls through to standard error.
 */
#include "zel/filter/diagnostics.hpp"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "zel/filter/internal/diagnostic_sink.hpp"

namespace zel::filter {

namespace {
// The innermost live capture of this thread, or null.
thread_local ScopedDiagnosticCapture* t_capture = nullptr;
}  // namespace

// The friend through which the free functions here reach the private lines_, which the public
// interface exposes only as const.
struct DiagnosticSinkAccess {
  static ScopedDiagnosticCapture* current() noexcept { return t_capture; }
  static std::vector<std::string>& lines(ScopedDiagnosticCapture& c) noexcept { return c.lines_; }
};

ScopedDiagnosticCapture::ScopedDiagnosticCapture() noexcept : previous_(t_capture) {
  t_capture = this;
}

// The restore is unconditional, so guards must end in reverse order or t_capture could name a dead
// one.
ScopedDiagnosticCapture::~ScopedDiagnosticCapture() {
  t_capture = previous_;
}

namespace detail {

namespace {

// Appends the formatted line, without its final newline, to the capture's lines.
void append_line(ScopedDiagnosticCapture& capture, const char* format, std::va_list args) {
  // The measuring pass consumes its argument list, so it runs on a copy and args stays fresh for
  // the second pass.
  std::va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  if (size < 0) return;
  // One extra character leaves room for the NUL that vsnprintf writes. For "ab\n" size is 3, the
  // buffer 4, and the stored line "ab".
  std::string line(static_cast<std::size_t>(size) + 1, '\0');
  std::vsnprintf(line.data(), line.size(), format, args);
  line.resize(static_cast<std::size_t>(size));
  if (!line.empty() && line.back() == '\n') line.pop_back();
  DiagnosticSinkAccess::lines(capture).push_back(std::move(line));
}

}  // namespace

void report_diagnostic(const char* format, ...) noexcept {
  std::va_list args;
  va_start(args, format);
  if (ScopedDiagnosticCapture* capture = DiagnosticSinkAccess::current()) {
    // Capturing works on a copy so that args is still unread if the fallback below needs it.
    std::va_list copy;
    va_copy(copy, args);
    try {
      append_line(*capture, format, copy);
      va_end(copy);
      va_end(args);
      return;
    } catch (const std::bad_alloc&) {
      va_end(copy);  // the line goes to standard error below
    }
  }
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void quote_code(std::string_view text, char (&out)[kQuotedCodeSize]) noexcept {
  constexpr std::size_t kShown = 48;
  constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t n = 0;
  for (const char ch : text) {
    // Plain char may be signed; without the cast, bytes from 0x80 could index kHex negatively.
    const auto byte = static_cast<unsigned char>(ch);
    char piece[4];
    std::size_t len = 0;
    if (byte == 0) {
      piece[len++] = '\\';
      piece[len++] = '0';
    } else if (byte == '\\') {
      piece[len++] = '\\';
      piece[len++] = '\\';
    } else if (byte < 0x20 || byte >= 0x7f) {
      piece[len++] = '\\';
      piece[len++] = 'x';
      piece[len++] = kHex[byte >> 4];
      piece[len++] = kHex[byte & 0xF];
    } else {
      piece[len++] = ch;
    }
    // Testing the whole piece keeps an escape from being split: at n = 46 a four-character escape
    // is replaced by the dots. At worst 48 + 3 + the NUL fill exactly kQuotedCodeSize.
    if (n + len > kShown) {
      for (int i = 0; i < 3; ++i)
        out[n++] = '.';
      break;
    }
    for (std::size_t i = 0; i < len; ++i)
      out[n++] = piece[i];
  }
  out[n] = '\0';
}

}  // namespace detail
}  // namespace zel::filter
