#pragma once
// One function per stop of the tour; main runs them in order.

#include <cstdio>
#include <string>
#include <vector>

namespace tour {

void Curves();
void LineFit();
void Smoothing();
void FilterDesign();
void FilterObject();
void Harmonic();
void Fit();

inline void Heading(const char* title) {
  std::printf("\n== %s ==\n", title);
}

inline void PrintRow(const char* label, const std::vector<double>& values) {
  std::printf("%-12s", label);
  for (const double v : values)
    std::printf(" %10.6g", v);
  std::printf("\n");
}

}  // namespace tour
