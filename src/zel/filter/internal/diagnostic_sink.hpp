#pragma once
/// The one route of the designer's diagnostics: every "mkfilter: " line goes through
/// report_diagnostic, which writes it to standard error or hands it to the thread's live
/// ScopedDiagnosticCapture.

#include <cstddef>
#include <string_view>

namespace zel::filter::detail {

/// Formats one diagnostic line (a printf format that ends in "\n") and writes it to standard
/// error, or appends it to the innermost live capture of the calling thread. Throws nothing;
/// writing to standard error allocates nothing.
[[gnu::format(printf, 1, 2)]] void report_diagnostic(const char* format, ...) noexcept;

/// Room for a code text as printed by quote_code: 48 characters of text, an ellipsis, the NUL.
inline constexpr std::size_t kQuotedCodeSize = 52;

/// Writes text, printable for a diagnostic line, to out (NUL-terminated): a NUL byte as \0, a
/// backslash as \\, any other byte below 0x20 or from 0x7f as \xHH, every other byte as it
/// is; beyond 48 characters the text is cut and ends in "...".
void quote_code(std::string_view text, char (&out)[kQuotedCodeSize]) noexcept;

}  // namespace zel::filter::detail
