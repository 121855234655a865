/// Bindings of zel::signal's filter designs and form conversions as private helpers of
/// zel.signal: the SciPy-compatible functions in python/zel/_signal_design.py check and reshape
/// their arguments and call these on C-contiguous arrays.

#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <complex>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "binding_support.hpp"
#include "subjects.hpp"
#include "zel/signal/design.hpp"

namespace zelpy {

namespace {

namespace zs = zel::signal;
using ComplexArray = py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>;

zs::BandType band_of(const std::string& b) {
  if (b == "lowpass") return zs::BandType::lowpass;
  if (b == "highpass") return zs::BandType::highpass;
  if (b == "bandpass") return zs::BandType::bandpass;
  if (b == "bandstop") return zs::BandType::bandstop;
  throw py::value_error("unknown btype " + b);
}

py::array_t<double> sections_array(const std::vector<zs::Section>& s) {
  py::array_t<double> out({static_cast<py::ssize_t>(s.size()), py::ssize_t{6}});
  std::memcpy(out.mutable_data(), s.data(), s.size() * sizeof(zs::Section));
  return out;
}

py::array_t<std::complex<double>> complex_array(const std::vector<std::complex<double>>& v) {
  py::array_t<std::complex<double>> out(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), out.mutable_data());
  return out;
}

zs::Zpk zpk_of(const ComplexArray& z, const ComplexArray& p, double k) {
  zs::Zpk s;
  s.z.assign(z.data(), z.data() + z.size());
  s.p.assign(p.data(), p.data() + p.size());
  s.k = k;
  return s;
}

py::tuple design(const std::string& family, int N, const DoubleArray& wn, const std::string& btype,
                 double rp, const std::string& norm, std::optional<double> fs) {
  const std::vector<double> w(wn.data(), wn.data() + wn.size());
  const zs::BandType b = band_of(btype);
  const zs::BesselNorm n = norm == "delay" ? zs::BesselNorm::delay
                           : norm == "mag" ? zs::BesselNorm::mag
                                           : zs::BesselNorm::phase;
  zs::Zpk r;
  {
    const ReleaseGilIf release(true);
    r = family == "butter"   ? zs::butter(N, w, b, fs)
        : family == "cheby1" ? zs::cheby1(N, rp, w, b, fs)
                             : zs::bessel(N, w, b, n, fs);
  }
  return py::make_tuple(complex_array(r.z), complex_array(r.p), r.k);
}

py::array_t<double> zpk2sos(const ComplexArray& z, const ComplexArray& p, double k,
                            const std::string& pairing) {
  const zs::Zpk s = zpk_of(z, p, k);
  std::vector<zs::Section> sos;
  {
    const ReleaseGilIf release(true);
    sos = zs::zpk2sos(s, pairing == "keep_odd" ? zs::Pairing::keep_odd : zs::Pairing::nearest);
  }
  return sections_array(sos);
}

// The transfer function of a design, refused (numeric_error) where the expanded polynomials no
// longer reproduce the factored response.
py::tuple design_ba(const std::string& family, int N, const DoubleArray& wn,
                    const std::string& btype, double rp, const std::string& norm,
                    std::optional<double> fs) {
  const std::vector<double> w(wn.data(), wn.data() + wn.size());
  const zs::BandType b = band_of(btype);
  const zs::BesselNorm n = norm == "delay" ? zs::BesselNorm::delay
                           : norm == "mag" ? zs::BesselNorm::mag
                                           : zs::BesselNorm::phase;
  zs::Ba r;
  {
    const ReleaseGilIf release(true);
    r = family == "butter"   ? zs::butter_ba(N, w, b, fs)
        : family == "cheby1" ? zs::cheby1_ba(N, rp, w, b, fs)
                             : zs::bessel_ba(N, w, b, n, fs);
  }
  return py::make_tuple(to_array(r.b), to_array(r.a));
}

py::tuple zpk2tf(const ComplexArray& z, const ComplexArray& p, double k) {
  const zs::Ba r = zs::zpk2tf(zpk_of(z, p, k));
  return py::make_tuple(to_array(r.b), to_array(r.a));
}

}  // namespace

void init_signal_design(py::module_& m) {
  m.def("_iir_design", &design);
  m.def("_iir_design_ba", &design_ba);
  m.def("_zpk2sos", &zpk2sos);
  m.def("_zpk2tf", &zpk2tf);
}

}  // namespace zelpy
