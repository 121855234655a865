#pragma once
/// The prefix of translated core exceptions, and the guard that translates them.

#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "zel/api/platform.hpp"
#include "zel/core/exc_zel.hpp"

namespace zel::api {

/// A text that any thread may assign and read at any time. It is used as a string: assigned from
/// one, converted to one, compared and concatenated. Every operation copies under a lock, so a
/// reader sees either the old text or the new one, never a torn or freed one.
class SynchronizedText {
 public:
  explicit SynchronizedText(std::string text) : text_(std::move(text)) {}
  SynchronizedText(const SynchronizedText&) = delete;

  SynchronizedText& operator=(std::string text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    text_.swap(text);
    return *this;  // the old text is released after the lock, by `text`'s destructor
  }
  SynchronizedText& operator=(const SynchronizedText& other) { return *this = other.str(); }

  /// A copy of the current text.
  std::string str() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  operator std::string() const { return str(); }

  friend bool operator==(const SynchronizedText& a, std::string_view b) { return a.str() == b; }
  friend std::string operator+(const SynchronizedText& a, std::string_view b) {
    std::string s = a.str();
    s.append(b);
    return s;
  }
  friend std::string operator+(std::string_view a, const SynchronizedText& b) {
    std::string s(a);
    s.append(b.str());
    return s;
  }
  friend std::ostream& operator<<(std::ostream& os, const SynchronizedText& t) {
    return os << t.str();
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

}  // namespace zel::api

namespace ZelLibNet {

/// Holds the prefix put before a core message when the public layer translates an ExcZel.
/// Callers may assign another text (`ExceptionPrefixes::ZelLib = "X: ";`) from any thread, also
/// while others translate; each translation reads the value current at that moment.
class ExceptionPrefixes {
 public:
  static inline zel::api::SynchronizedText ZelLib{"ZEL-Exception: "};
};

namespace detail {

/// Runs `call`; an ExcZel leaving it is rethrown as System::ArithmeticException whose message is
/// ExceptionPrefixes::ZelLib followed by the core text. Every other exception passes unchanged.
template <typename Call>
decltype(auto) GuardZel(Call&& call) {
  try {
    return std::forward<Call>(call)();
  } catch (const ExcZel& e) {
    throw System::ArithmeticException(ExceptionPrefixes::ZelLib + e.GetMessage());
  }
}

}  // namespace detail
}  // namespace ZelLibNet
