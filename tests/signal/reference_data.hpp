#pragma once
// Readers of the reference files under tests/signal/reference/ (written by make_reference.py
// there): whitespace-separated tokens, '#' lines are comments.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zel_signal_test {

inline std::filesystem::path ReferencePath(const std::string& file) {
  return std::filesystem::path(__FILE__).parent_path() / "reference" / file;
}

/// Token stream over a reference file, skipping comment lines.
class Tokens {
 public:
  explicit Tokens(const std::string& file) {
    std::ifstream in(ReferencePath(file));
    std::string line;
    std::string text;
    while (std::getline(in, line))
      if (!line.empty() && line[0] != '#') text += line + "\n";
    stream_.str(text);
  }
  bool Next(std::string& token) { return static_cast<bool>(stream_ >> token); }
  std::string Word() {
    std::string s;
    stream_ >> s;
    return s;
  }
  double Number() { return std::stod(Word()); }
  std::size_t Count() { return static_cast<std::size_t>(std::stoul(Word())); }
  std::vector<double> Numbers(std::size_t n) {
    std::vector<double> v(n);
    for (auto& x : v)
      x = Number();
    return v;
  }
  std::vector<std::complex<double>> Complexes(std::size_t n) {
    std::vector<std::complex<double>> v(n);
    for (auto& c : v) {
      const double re = Number();
      c = {re, Number()};
    }
    return v;
  }

 private:
  std::istringstream stream_;
};

/// "name count values..." records (complex values as re, im pairs) of scipy_filtering.txt.
inline std::map<std::string, std::vector<double>> FilteringRecords() {
  Tokens t("scipy_filtering.txt");
  std::map<std::string, std::vector<double>> records;
  std::string name;
  while (t.Next(name)) {
    records[name] = t.Numbers(t.Count());
  }
  return records;
}

/// Largest |a - b| over max(|b|), with the index of the largest difference.
struct Agreement {
  double relative = 0;
  std::size_t index = 0;
};

inline Agreement Compare(const std::vector<double>& a, const std::vector<double>& b) {
  Agreement r;
  double scale = 0;
  for (const double v : b)
    scale = std::max(scale, std::abs(v));
  if (scale == 0) scale = 1;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const double d = std::abs(a[i] - b[i]) / scale;
    if (d > r.relative || std::isnan(d)) {
      r.relative = std::isnan(d) ? INFINITY : d;
      r.index = i;
    }
  }
  return r;
}

}  // namespace zel_signal_test
