// The prefix of translated core errors may be assigned from one thread while others translate.
// Run under ThreadSanitizer by the `tsan` preset: a plain string there is a data race.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "zel/zel.hpp"

namespace {

using ZelLibNet::CZelFitNet;
using ZelLibNet::ExceptionPrefixes;

constexpr const char* kCore = "No skew/kurtosis when variance = 0 (in moment)";

std::string TranslatedMessage() {
  try {
    CZelFitNet::HarmonicRegressionForSampledSignal({7, 7, 7}, 3);
  } catch (const System::ArithmeticException& e) {
    return e.what();
  }
  return "no exception";
}

TEST(ExceptionPrefix, AssignedWhileOtherThreadsTranslate) {
  const std::string saved = ExceptionPrefixes::ZelLib;
  // Long texts, so that an unsynchronised copy would read freed or half-written storage.
  const std::vector<std::string> prefixes = {std::string(200, 'a') + ": ",
                                             std::string(300, 'b') + ": ", "c: "};
  std::atomic<bool> done{false};
  std::atomic<int> translations{0};
  std::thread writer([&] {
    // Keep assigning until the readers have translated many times meanwhile.
    for (std::size_t i = 0; translations < 2000; ++i)
      ExceptionPrefixes::ZelLib = prefixes[i % prefixes.size()];
    done = true;
  });
  std::vector<std::thread> readers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!done) {
        const std::string message = TranslatedMessage();
        bool known = false;
        for (const std::string& p : prefixes) known = known || message == p + kCore;
        known = known || message == saved + kCore;
        if (!known) ++wrong;
        const std::string read = ExceptionPrefixes::ZelLib;
        if (read.empty()) ++wrong;
        ++translations;
      }
    });
  }
  writer.join();
  for (std::thread& r : readers) r.join();
  ExceptionPrefixes::ZelLib = saved;
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(std::string(ExceptionPrefixes::ZelLib), saved);
}

}  // namespace
