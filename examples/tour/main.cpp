// zel_tour: a short printed tour of what the library does.

#include "tour.hpp"

int main() {
  std::printf("zel tour\n");
  tour::Curves();
  tour::Fit();
  tour::LineFit();
  tour::Harmonic();
  tour::Smoothing();
  tour::FilterDesign();
  tour::FilterObject();
  return 0;
}
