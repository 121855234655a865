/*
 * Checks where the design diagnostics go while a ScopedDiagnosticCapture is alive. Two helper
 * designs each cause one known line; the innermost guard on the same thread collects it, and
 * standard error stays empty. Once a guard ends, the one around it collects again, and without one
 * the line goes to standard error.
 */
#include "zel/filter/diagnostics.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/capture.hpp"
#include "zel/filter/mkfilter.hpp"

namespace {

using zel::filter::ScopedDiagnosticCapture;
using Lines = std::vector<std::string>;

// Writes the line of a Chebyshev low-pass with a ripple that is not negative.
void ZeroRippleDesign() {
  double x[65];
  double y[65];
  mkfilter("Ch", 0.0, "Lp", 2, 0.1, 0.0, x, y);
}

void UnknownFamilyDesign() {
  double x[65];
  double y[65];
  mkfilter("Xx", 0.0, "Lp", 2, 0.1, 0.0, x, y);
}

const Lines kZeroRipple{"mkfilter: Chebyshev ripple is 0 dB; must be .lt. 0.0"};
const std::string kUnknown = "mkfilter: unknown filter type \"Xx\"; the design is empty";

TEST(ScopedDiagnosticCapture, CollectsInsteadOfStandardErrorAndNests) {
  zel_test::StderrCapture err;
  {
    ScopedDiagnosticCapture outer;
    ZeroRippleDesign();
    {
      ScopedDiagnosticCapture inner;
      UnknownFamilyDesign();
      EXPECT_EQ(inner.lines(), Lines{kUnknown});
    }
    UnknownFamilyDesign();
    Lines expected = kZeroRipple;
    expected.push_back(kUnknown);
    EXPECT_EQ(outer.lines(), expected);
  }
  EXPECT_EQ(err.Take(), "");
  // With no guard alive the same bytes as ever reach standard error.
  zel_test::StderrCapture after;
  ZeroRippleDesign();
  // Collected lines carry no newline, while standard error gets one after the line.
  EXPECT_EQ(after.Take(), kZeroRipple[0] + "\n");
}

TEST(ScopedDiagnosticCapture, CollectsOnlyItsOwnThread) {
  ScopedDiagnosticCapture capture;
  Lines other;
  std::thread worker([&other] {
    ScopedDiagnosticCapture own;
    UnknownFamilyDesign();
    other = own.lines();
  });
  worker.join();
  // The worker ran while this guard was alive, yet its line went to the worker's own guard.
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_EQ(other, Lines{kUnknown});
}

}  // namespace
