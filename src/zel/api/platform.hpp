#pragma once
/// Stand-in for the few platform pieces the public layer uses: its exception types, its
/// rectangular two-dimensional array and its assertion facility.

#include <atomic>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace System {

/// Base of the platform exceptions. Message() and what() give the text; nothing here throws
/// beyond std::bad_alloc while a message is copied.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  /// The exception's message text.
  std::string Message() const { return what(); }
};

/// Arithmetic failure; the public layer's translation of a core ExcZel.
class ArithmeticException : public Exception {
 public:
  using Exception::Exception;
};

/// An index outside an array.
class IndexOutOfRangeException : public Exception {
 public:
  IndexOutOfRangeException() : Exception("Index was outside the bounds of the array.") {}
  using Exception::Exception;
};

/// Use of an absent object.
class NullReferenceException : public Exception {
 public:
  NullReferenceException() : Exception("Object reference not set to an instance of an object.") {}
  using Exception::Exception;
};

/// Rectangular two-dimensional array with (i, j) access in row-major storage, zero-initialised.
/// A default-constructed array is absent: Empty() is true and both lengths are 0.
template <typename T>
class Array2D {
 public:
  Array2D() = default;
  /// Throws std::bad_alloc when rows x cols elements cannot be allocated (or overflow a size).
  Array2D(std::size_t rows, std::size_t cols)
      : rows_(rows), cols_(cols), cells_(Cells(rows, cols)) {}

  /// Element (i, j); throws IndexOutOfRangeException when i or j is outside the array, as the
  /// platform's arrays do.
  T& operator()(std::size_t i, std::size_t j) { return cells_[Index(i, j)]; }
  const T& operator()(std::size_t i, std::size_t j) const { return cells_[Index(i, j)]; }

  /// Number of elements along dimension 0 (rows) or 1 (columns); throws
  /// IndexOutOfRangeException for any other dimension.
  int GetLength(int dimension) const {
    if (dimension == 0) return static_cast<int>(rows_);
    if (dimension == 1) return static_cast<int>(cols_);
    throw IndexOutOfRangeException();
  }
  /// True for an absent (default-constructed) array.
  bool Empty() const { return rows_ == 0 && cols_ == 0; }

 private:
  static std::size_t Cells(std::size_t rows, std::size_t cols) {
    if (cols != 0 && rows > static_cast<std::size_t>(-1) / cols) throw std::bad_alloc();
    return rows * cols;
  }
  std::size_t Index(std::size_t i, std::size_t j) const {
    if (i >= rows_ || j >= cols_) throw IndexOutOfRangeException();
    return i * cols_ + j;
  }

  std::size_t rows_ = 0;
  std::size_t cols_ = 0;
  std::vector<T> cells_;
};

namespace Diagnostics {

/// Receives the message of every failed assertion.
using AssertHandler = void (*)(const std::string& message);

/// The process-wide report handler (held atomically: it may be set while other threads assert);
/// the default writes one line "Assertion failed: <message>" to standard error. A null handler
/// restores the default. A handler should not throw: an exception it throws leaves the asserting
/// method.
void SetAssertHandler(AssertHandler handler) noexcept;
AssertHandler GetAssertHandler() noexcept;
void DefaultAssertHandler(const std::string& message);

namespace detail {
void ReportAssertion(const std::string& message);
}

/// Debug assertion: always evaluated; a false condition is reported and the caller carries on.
class Debug {
 public:
  static void Assert(bool condition, const std::string& message = std::string()) {
    if (!condition) detail::ReportAssertion(message);
  }
};

/// Trace assertion: same behaviour as Debug::Assert.
class Trace {
 public:
  static void Assert(bool condition, const std::string& message = std::string()) {
    if (!condition) detail::ReportAssertion(message);
  }
};

}  // namespace Diagnostics
}  // namespace System
