// Prints the results of a fixed set of C++ calls, one "name index hexfloat" line per value, for
// the bit-identity tests of the Python package (tests/python/test_bits.py makes the same calls).

#include <cstdio>
#include <string>
#include <vector>

#include "zel/regression/special_functions.hpp"

namespace {

void print(const std::string& name, const std::vector<double>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::printf("%s %zu %a\n", name.c_str(), i, values[i]);
  }
}

void special_functions() {
  print("gammaincc", {ZEL::gammq(0.5, 0.25), ZEL::gammq(3.0, 7.5), ZEL::gammq(20.0, 18.0)});
  print("betainc",
        {ZEL::betai(2.0, 3.0, 0.4), ZEL::betai(0.5, 7.0, 0.9), ZEL::betai(30.0, 2.5, 0.95)});
  print("gammaln", {ZEL::loggamma(0.1), ZEL::loggamma(7.25), ZEL::loggamma(1e5)});
}

}  // namespace

int main() {
  special_functions();
  return 0;
}
