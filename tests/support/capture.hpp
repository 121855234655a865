#pragma once
// Captures what the library writes to standard error, and failed assertions of the public layer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zel/api/platform.hpp"

namespace zel_test {

/// Collects every failed assertion while alive; restores the previous handler afterwards.
class AssertionRecorder {
 public:
  AssertionRecorder() : previous_(System::Diagnostics::GetAssertHandler()) {
    Messages().clear();
    System::Diagnostics::SetAssertHandler(&Record);
  }
  ~AssertionRecorder() { System::Diagnostics::SetAssertHandler(previous_); }
  AssertionRecorder(const AssertionRecorder&) = delete;
  AssertionRecorder& operator=(const AssertionRecorder&) = delete;

  const std::vector<std::string>& messages() const { return Messages(); }
  std::size_t count() const { return Messages().size(); }

 private:
  static std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
  }
  static void Record(const std::string& message) { Messages().push_back(message); }
  System::Diagnostics::AssertHandler previous_;
};

/// Standard error captured between construction and Take().
class StderrCapture {
 public:
  StderrCapture() { ::testing::internal::CaptureStderr(); }
  std::string Take() { return ::testing::internal::GetCapturedStderr(); }
};

}  // namespace zel_test
