// Prints the results of a fixed set of C++ calls, one "name index hexfloat" line per value, for
// the bit-identity tests of the Python package (test_bits.py makes the same calls from Python and
// builds the same inputs with the same arithmetic).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zel/regression/moment.hpp"
#include "zel/regression/special_functions.hpp"
#include "zel/zel.hpp"

namespace {

// Each group function builds its inputs in code, calls the library and passes the results to this
// printer, and main runs the groups one after another. The groups share no state, only the two
// sample builders, which feed the regression, moment and filter calls. A value is identified by
// its name and position, so reordering a braced list changes which number an index refers to. The
// %a format writes a finite double exactly, so equal text means equal values.
void print(const std::string& name, const std::vector<double>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::printf("%s %zu %a\n", name.c_str(), i, values[i]);
  }
}

// x_i = 0.37 i, y_i = 1.5 - 0.75 x_i + 0.3 ((7 i mod 11) - 5) / 5 for i < 30.
std::vector<double> sample_x() {
  std::vector<double> x;
  for (int i = 0; i < 30; ++i)
    x.push_back(0.37 * i);
  return x;
}
std::vector<double> sample_y() {
  std::vector<double> y;
  // The remainder is taken in int, but the product with 0.3 comes before the division by 5, so
  // nothing truncates: i = 1 adds 0.3 * 2 / 5 = 0.12.
  for (int i = 0; i < 30; ++i)
    y.push_back(1.5 - 0.75 * (0.37 * i) + 0.3 * ((7 * i % 11) - 5) / 5);
  return y;
}

void special_functions() {
  // The second pair has x >= a + 1 and takes the continued fraction; the other two take the
  // series.
  print("gammq", {ZEL::gammq(0.5, 0.25), ZEL::gammq(3.0, 7.5), ZEL::gammq(20.0, 18.0)});
  print("betai",
        {ZEL::betai(2.0, 3.0, 0.4), ZEL::betai(0.5, 7.0, 0.9), ZEL::betai(30.0, 2.5, 0.95)});
  print("gammln", {ZEL::loggamma(0.1), ZEL::loggamma(7.25), ZEL::loggamma(1e5)});
}

void smoothing() {
  std::vector<double> c(25);
  ZelLibNet::CZelFilterNet::savgol(c, 25, 12, 12, 0, 4);
  print("savgol_25_4", c);
  // An off-centre window: 2 + 6 + 1 = 9 coefficients, against the symmetric 12 + 12 + 1 = 25
  // above.
  std::vector<double> d(9);
  ZelLibNet::CZelFilterNet::savgol(d, 9, 2, 6, 0, 3);
  print("savgol_9_3_pos2", d);
}

void fit() {
  using ZelLibNet::CZelFitNet;
  std::vector<double> x;
  for (int i = 0; i < 21; ++i)
    x.push_back(i);
  const std::vector<double> y = CZelFitNet::GetBoltzmannCurve(x, {1.0, 5.0, 10.0, 2.0});
  print("boltzmann", y);
  std::vector<double> noisy = y;
  // The cast keeps the subtraction signed: i = 0 gives -5 and adds -0.05, where std::size_t would
  // wrap to a huge value.
  for (std::size_t i = 0; i < noisy.size(); ++i)
    noisy[i] += 0.01 * ((7 * static_cast<int>(i) % 11) - 5);
  ZelLibNet::CFitStartParametersNet settings;
  settings.NumStartEndAverage = 2;
  settings.FitWidthFraction = 10;
  std::vector<double> params;
  double chisq = 0;
  CZelFitNet::FitIOCurve(x, noisy, ZelLibNet::EnFitFunctionNet::boltzmann, settings, params, chisq);
  // The chi-square goes last, after however many parameters the fit returned.
  params.push_back(chisq);
  print("fit_sigmoid", params);
}

void stats() {
  using ZelLibNet::CZelFitNet;
  const auto x = sample_x();
  const auto y = sample_y();
  const auto u = CZelFitNet::WeightedLinearRegressionFitNet(x, y, {}, true);
  print("line_fit", {u.Ordinate, u.Slope, u.SigmaOrdinate, u.SigmaSlope, u.chi2});
  std::vector<double> w;
  for (int i = 0; i < 30; ++i)
    w.push_back(0.1 + 0.01 * i);
  const auto v = CZelFitNet::WeightedLinearRegressionFitNet(x, y, w, true);
  print("line_fit_weighted", {v.Ordinate, v.Slope, v.SigmaOrdinate, v.SigmaSlope, v.chi2});
  ZELVec<double> data(30);
  for (int i = 0; i < 30; ++i)
    data[i] = y[static_cast<std::size_t>(i)];
  // moment fills these by reference and throws ExcZel for fewer than two values or zero variance,
  // neither of which this sample has.
  double ave = 0, adev = 0, sdev = 0, var = 0, skew = 0, curt = 0;
  ZEL::moment(data, ave, adev, sdev, var, skew, curt);
  print("moments", {ave, adev, sdev, var, skew, curt});
  const auto h = CZelFitNet::HarmonicRegression(x, y, 4.0);
  print("harmonic", {h.Estimates[0], h.Estimates[1], h.Estimates[2], h.StdError()[1], h.PValue()[2],
                     h.FStat, h.FStatPValue, h.RSquare(), h.PhaseInRadian()});
}

void signal() {
  std::vector<double> b;
  std::vector<double> a;
  Qor::ZelLib::mkFilterNet::mkfilter("Ch", -0.5, "Bp", 3, 0.1, 0.2, b, a);
  print("design_b", b);
  print("design_a", a);
  Qor::ZelLib::CMkFilterNet f;
  f.SetLowPass(Qor::ZelLib::EnFilterTypeNet::Butterworth, 3, 0.0, 40.0, 1000);
  print("block_filter", f.Apply(sample_y()));
  std::vector<std::int32_t> ints;
  for (int i = 0; i < 10; ++i)
    ints.push_back(1000 * ((7 * i % 11) - 5));
  std::vector<double> as_double;
  // Every 32-bit integer fits a double exactly, so print can take the widened results without
  // loss.
  for (std::int32_t v : f.Apply(ints))
    as_double.push_back(v);
  print("block_filter_int", as_double);
}

}  // namespace

int main() {
  special_functions();
  smoothing();
  fit();
  stats();
  signal();
  return 0;
}
