#pragma once
/// The two-letter design codes: exactly two case-sensitive characters and the terminating NUL.

namespace zel::filter {

/// "Be" 1, "Bu" 2, "Ch" 4, "Re" 8, "Pi" 16; any other text (or a null pointer) 0.
unsigned parse_filter_code(const char* text);

/// "Lp" 32, "Hp" 64, "Bp" 128, "Bs" 256, "Ap" 512; any other text (or a null pointer) 0.
unsigned parse_pass_code(const char* text);

}  // namespace zel::filter
