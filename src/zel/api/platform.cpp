/*
 * Sends failed assertions through one shared function pointer that is never null, so reporting can
 * call it unchecked.
 */
#include "zel/api/platform.hpp"

#include <atomic>
#include <cstdio>

namespace System::Diagnostics {
namespace {
// Constant-initialised, so an assertion raised during static initialisation already finds a
// handler.
std::atomic<AssertHandler> g_handler{&DefaultAssertHandler};
}

void DefaultAssertHandler(const std::string& message) {
  std::fprintf(stderr, "Assertion failed: %s\n", message.c_str());
}

void SetAssertHandler(AssertHandler handler) noexcept {
  g_handler.store(handler != nullptr ? handler : &DefaultAssertHandler);
}

AssertHandler GetAssertHandler() noexcept {
  return g_handler.load();
}

namespace detail {
void ReportAssertion(const std::string& message) {
  g_handler.load()(message);
}
}  // namespace detail
}  // namespace System::Diagnostics
