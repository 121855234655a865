// zel_tour: a short printed tour of what the library does.

#include "tour.hpp"

int main() {
  std::printf("zel tour\n");
  tour::Curves();
  tour::LineFit();
  tour::Smoothing();
  tour::FilterDesign();
  tour::FilterObject();
  tour::Harmonic();
  tour::Fit();
  return 0;
}
