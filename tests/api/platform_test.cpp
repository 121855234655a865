/*
 * Checks the platform layer: the exception types under System, the bounds-checked two-dimensional
 * array, the assertion hooks, and GuardZel, which runs a callable and turns a core ExcZel into a
 * System::ArithmeticException. The translated text begins with ExceptionPrefixes::ZelLib, which is
 * changeable static state shared by the whole process. A test that assigns it therefore holds a
 * scope guard, or the test of the starting prefix could fail depending on run order. The assertion
 * tests create their recorder or stderr capture before they assert.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/capture.hpp"
#include "zel/api/exception_prefixes.hpp"
#include "zel/api/platform.hpp"
#include "zel/api/zel_fit_net.hpp"

namespace {

using ZelLibNet::ExceptionPrefixes;
using ZelLibNet::detail::GuardZel;

// Restores the prefix a test changed.
class PrefixGuard {
 public:
  PrefixGuard() : saved_(ExceptionPrefixes::ZelLib) {}
  // Runs also when FAIL() returns early from the test, so a changed prefix does not leak into
  // later tests.
  ~PrefixGuard() { ExceptionPrefixes::ZelLib = saved_; }

 private:
  // Held by value, so it keeps the old text after the static string is assigned.
  std::string saved_;
};

TEST(ExceptionPrefixes, StartsWithTheLibraryPrefix) {
  EXPECT_EQ(ExceptionPrefixes::ZelLib, "ZEL-Exception: ");
}

TEST(GuardZel, TranslatesExcZelWithTheCurrentPrefix) {
  PrefixGuard restore;
  try {
    GuardZel([] { ThrowNumericError("n must be at least 2 in moment"); });
    FAIL() << "no exception";
  } catch (const System::ArithmeticException& e) {
    EXPECT_STREQ(e.what(), "ZEL-Exception: n must be at least 2 in moment");
    EXPECT_EQ(e.Message(), "ZEL-Exception: n must be at least 2 in moment");
  }
  // The prefix is read when an exception is translated, so the next GuardZel call must already use
  // the new text.
  ExceptionPrefixes::ZelLib = "Other: ";
  try {
    GuardZel([] { ThrowNumericError("Bad x in routine betai"); });
    FAIL() << "no exception";
  } catch (const System::ArithmeticException& e) {
    EXPECT_STREQ(e.what(), "Other: Bad x in routine betai");
  }
}

TEST(GuardZel, PassesOtherExceptionsAndValuesThrough) {
  EXPECT_THROW(GuardZel([] { throw std::out_of_range("x"); }), std::out_of_range);
  // The explicit return type makes this a value-returning callable; a lambda that only throws
  // would deduce void.
  EXPECT_THROW(GuardZel([]() -> int { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_EQ(GuardZel([] { return 42; }), 42);
}

TEST(SystemExceptions, DeriveFromSystemException) {
  EXPECT_THROW(throw System::ArithmeticException("a"), System::Exception);
  EXPECT_THROW(throw System::IndexOutOfRangeException(), System::Exception);
  EXPECT_THROW(throw System::NullReferenceException(), std::runtime_error);
}

TEST(Array2D, AbsentUntilSizedAndRowMajor) {
  System::Array2D<double> absent;
  EXPECT_TRUE(absent.Empty());
  EXPECT_EQ(absent.GetLength(0), 0);
  System::Array2D<double> a(2, 3);
  EXPECT_FALSE(a.Empty());
  EXPECT_EQ(a.GetLength(0), 2);
  EXPECT_EQ(a.GetLength(1), 3);
  EXPECT_EQ(a(1, 2), 0.0);
  a(1, 2) = 5;
  EXPECT_EQ(a(1, 2), 5);
  EXPECT_THROW(a.GetLength(2), System::IndexOutOfRangeException);
  // Outside the array, as the platform's arrays do; an absent one has no element at all.
  EXPECT_THROW(a(2, 0), System::IndexOutOfRangeException);
  // Flat offset 0 * 3 + 3 = 3 lies inside the six elements, at the place of (1, 0), so only a
  // check of each index by itself catches this.
  EXPECT_THROW(a(0, 3), System::IndexOutOfRangeException);
  EXPECT_THROW(absent(0, 0), System::IndexOutOfRangeException);
  const System::Array2D<double>& view = a;
  EXPECT_THROW(view(1, 3), System::IndexOutOfRangeException);
  // 2^40 * 2^40 = 2^80 elements wraps to 0 in a 64-bit size_t, so an unchecked product would ask
  // for an empty block and succeed.
  EXPECT_THROW(System::Array2D<double>(std::size_t{1} << 40, std::size_t{1} << 40), std::bad_alloc);
}

TEST(Assertions, FailureReportsAndCarriesOn) {
  zel_test::AssertionRecorder recorder;
  System::Diagnostics::Debug::Assert(true, "not reported");
  System::Diagnostics::Debug::Assert(false, "debug condition");
  System::Diagnostics::Trace::Assert(false, "trace condition");
  // ASSERT rather than EXPECT, because indexing messages() below needs both entries to exist.
  ASSERT_EQ(recorder.count(), 2u);
  EXPECT_EQ(recorder.messages()[0], "debug condition");
  EXPECT_EQ(recorder.messages()[1], "trace condition");
}

TEST(Assertions, DefaultHandlerWritesOneLineToStandardError) {
  zel_test::StderrCapture capture;
  System::Diagnostics::Debug::Assert(false, "X has more than 1 element");
  EXPECT_EQ(capture.Take(), "Assertion failed: X has more than 1 element\n");
}

}  // namespace
