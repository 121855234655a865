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
#include "zel/signal/analog_response.hpp"
#include "zel/signal/conversions.hpp"
#include "zel/signal/decimate.hpp"
#include "zel/signal/design.hpp"
#include "zel/signal/design_order.hpp"

namespace zelpy {

namespace {

namespace zs = zel::signal;
// Read through typed pointers: C-contiguous and aligned, or converted (copied).
using ComplexArray =
    py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast | kAligned>;
using SosArray = py::array_t<double, py::array::c_style | py::array::forcecast | kAligned>;

// Matches the exact lowercase spelling, so "Lowpass" or an alias such as "low" throws value_error,
// which Python sees as ValueError. Aliases must therefore be resolved before the call. band_name
// is the inverse mapping.
zs::BandType band_of(const std::string& b) {
  if (b == "lowpass") return zs::BandType::lowpass;
  if (b == "highpass") return zs::BandType::highpass;
  if (b == "bandpass") return zs::BandType::bandpass;
  if (b == "bandstop") return zs::BandType::bandstop;
  throw py::value_error("unknown btype " + b);
}

// Returns a new (n, 6) array holding its own copy, so the vector may die afterwards. The block
// copy relies on Section being exactly six contiguous doubles in column order: 3 sections copy 18
// doubles, 144 bytes. Changing the layout of Section breaks this and sections_of together.
py::array_t<double> sections_array(const std::vector<zs::Section>& s) {
  py::array_t<double> out({static_cast<py::ssize_t>(s.size()), py::ssize_t{6}});
  // An empty vector may return a null data pointer, which memcpy must not receive even for zero
  // bytes; the result is then a (0, 6) array.
  if (!s.empty()) std::memcpy(out.mutable_data(), s.data(), s.size() * sizeof(zs::Section));
  return out;
}

py::array_t<std::complex<double>> complex_array(const std::vector<std::complex<double>>& v) {
  py::array_t<std::complex<double>> out(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), out.mutable_data());
  return out;
}

// Copies size() elements, the total over all dimensions, so the shape of z and p is ignored and an
// empty array gives an empty root list. The gain is real here; _zpk2tf_c fills its own struct to
// carry a complex one.
zs::Zpk zpk_of(const ComplexArray& z, const ComplexArray& p, double k) {
  zs::Zpk s;
  s.z.assign(z.data(), z.data() + z.size());
  s.p.assign(p.data(), p.data() + p.size());
  s.k = k;
  return s;
}

zs::FilterType ftype_of(const std::string& f) {
  if (f == "butter") return zs::FilterType::butter;
  if (f == "cheby1") return zs::FilterType::cheby1;
  if (f == "cheby2") return zs::FilterType::cheby2;
  if (f == "ellip") return zs::FilterType::ellip;
  if (f == "bessel") return zs::FilterType::bessel;
  throw py::value_error("unknown ftype " + f);
}

// Unlike band_of and ftype_of this never throws: "phase" and any unrecognised string both select
// phase, so a misspelt norm has to be caught by the caller.
zs::BesselNorm norm_of(const std::string& norm) {
  return norm == "delay" ? zs::BesselNorm::delay
         : norm == "mag" ? zs::BesselNorm::mag
                         : zs::BesselNorm::phase;
}

// Falls back to nearest for any string other than the two tested, without an error.
zs::Pairing pairing_of(const std::string& p) {
  return p == "keep_odd"  ? zs::Pairing::keep_odd
         : p == "minimal" ? zs::Pairing::minimal
                          : zs::Pairing::nearest;
}

py::tuple zpk_tuple(const zs::Zpk& r) {
  return py::make_tuple(complex_array(r.z), complex_array(r.p), r.k);
}

// A design of iirfilter in the form asked for: (z, p, k), (b, a) (refused where the expanded
// polynomials no longer reproduce the factored response) or the sections.
py::object iirfilter(const std::string& ftype, int N, const std::vector<double>& w,
                     const std::string& btype, double rp, double rs, const std::string& norm,
                     bool analog, std::optional<double> fs, const std::string& output,
                     const std::string& caller) {
  // Both names are translated before any design work, so an unknown one throws at once. With two
  // bad names, the error for btype is the one reported.
  const zs::BandType b = band_of(btype);
  const zs::FilterType f = ftype_of(ftype);
  zs::IirOptions o;
  o.rp = rp;
  o.rs = rs;
  o.norm = norm_of(norm);
  o.analog = analog;
  o.fs = fs;
  // Stores a pointer into the caller string, valid because that argument outlives o, which is
  // local to this call.
  o.caller = caller.c_str();
  // Each form has its own library call instead of being converted here from a common zpk result.
  // Any output other than "ba" or "sos" falls through to the zpk form at the end.
  if (output == "ba") {
    zs::Ba r;
    {
      // The inner block confines the release to the numeric work. Building the arrays and the
      // tuple touches Python objects and needs the GIL, so r is declared outside and converted
      // after the block closes.
      const ReleaseGilIf release(true);
      r = zs::iirfilter_ba(N, w, f, b, o);
    }
    return py::make_tuple(to_array(r.b), to_array(r.a));
  }
  if (output == "sos") {
    std::vector<zs::Section> sos;
    {
      const ReleaseGilIf release(true);
      sos = zs::iirfilter_sos(N, w, f, b, o);
    }
    return sections_array(sos);
  }
  zs::Zpk r;
  {
    const ReleaseGilIf release(true);
    r = zs::iirfilter(N, w, f, b, o);
  }
  return zpk_tuple(r);
}

py::array_t<double> zpk2sos(const ComplexArray& z, const ComplexArray& p, double k,
                            const std::string& pairing, bool analog) {
  // The roots are copied out of the NumPy arrays while the GIL is still held, so the released
  // section below works only on C++ data.
  const zs::Zpk s = zpk_of(z, p, k);
  std::vector<zs::Section> sos;
  {
    const ReleaseGilIf release(true);
    sos = zs::zpk2sos(s, pairing_of(pairing), analog);
  }
  return sections_array(sos);
}

py::tuple zpk2tf(const ComplexArray& z, const ComplexArray& p, double k) {
  const zs::Ba r = zs::zpk2tf(zpk_of(z, p, k));
  return py::make_tuple(to_array(r.b), to_array(r.a));
}

std::vector<zs::Section> sections_of(const SosArray& sos) {
  // The dimension test comes first, so shape(1) is not asked of a one-dimensional array: shape
  // (6,) is refused here, while (0, 6) passes and yields no sections.
  if (sos.ndim() != 2 || sos.shape(1) != 6)
    throw py::value_error("sos must have shape (n_sections, 6)");
  std::vector<zs::Section> s(static_cast<std::size_t>(sos.shape(0)));
  if (!s.empty()) std::memcpy(s.data(), sos.data(), s.size() * sizeof(zs::Section));
  return s;
}

py::tuple ba_tuple(const zs::Ba& r) {
  return py::make_tuple(to_array(r.b), to_array(r.a));
}

py::tuple response_tuple(const zs::FrequencyResponse& r) {
  return py::make_tuple(to_array(r.w), complex_array(r.h));
}

// The strings are the ones band_of accepts, so a btype returned by order can be passed straight to
// iirfilter. The empty string is reached only by a value outside the four cases.
const char* band_name(zs::BandType b) {
  switch (b) {
    case zs::BandType::lowpass:
      return "lowpass";
    case zs::BandType::highpass:
      return "highpass";
    case zs::BandType::bandpass:
      return "bandpass";
    case zs::BandType::bandstop:
      return "bandstop";
  }
  return "";
}

// The order selection of `kind` (butter, cheby1, cheby2, ellip): (N, Wn, btype).
py::tuple order(const std::string& kind, const DoubleArray& wp, const DoubleArray& ws, double gpass,
                double gstop, bool analog, std::optional<double> fs) {
  zs::OrderSelection o;
  {
    const ReleaseGilIf release(true);
    const auto p = span_of(wp);
    const auto s = span_of(ws);
    // Only three kinds are compared; every other string runs ellipord. The band type is not an
    // input: it comes back in o.btype along with the order.
    o = kind == "butter"   ? zs::buttord(p, s, gpass, gstop, analog, fs)
        : kind == "cheby1" ? zs::cheb1ord(p, s, gpass, gstop, analog, fs)
        : kind == "cheby2" ? zs::cheb2ord(p, s, gpass, gstop, analog, fs)
                           : zs::ellipord(p, s, gpass, gstop, analog, fs);
  }
  return py::make_tuple(o.N, to_array(o.Wn), band_name(o.btype));
}

// x: (channels, length); every row decimated.
py::array_t<double> decimate_rows(const DoubleArray& x, int q, std::optional<int> n,
                                  bool zero_phase) {
  const auto C = static_cast<std::size_t>(x.shape(0));
  const auto L = static_cast<std::size_t>(x.shape(1));
  std::vector<std::vector<double>> rows(C);
  {
    const ReleaseGilIf release(true);
    // Row c starts at element c * L of the contiguous buffer: with L = 100, channel 2 covers
    // elements 200 to 299. The spans borrow from x, while the results go to plain vectors because
    // no Python array may be created without the GIL.
    for (std::size_t c = 0; c < C; ++c)
      rows[c] = zs::decimate(std::span<const double>(x.data() + c * L, L), q, n, zero_phase);
  }
  // The first row's length sets the width for all, which holds because every row has the same L,
  // q, n and zero_phase. The copy below depends on it, since offsets are c * out. Zero channels
  // give a (0, 0) array.
  const std::size_t out = rows.empty() ? 0 : rows[0].size();
  py::array_t<double> y({static_cast<py::ssize_t>(C), static_cast<py::ssize_t>(out)});
  for (std::size_t c = 0; c < C; ++c)
    std::copy(rows[c].begin(), rows[c].end(), y.mutable_data() + c * out);
  return y;
}

// Borrows the array's memory without copying, so the array must outlive the span; in the bindings
// below the arguments live until the call returns.
std::span<const std::complex<double>> cspan_of(const ComplexArray& a) {
  return {a.data(), static_cast<std::size_t>(a.size())};
}

py::tuple complex_zpk_tuple(const zs::ComplexZpk& r) {
  return py::make_tuple(complex_array(r.z), complex_array(r.p), r.k);
}

py::tuple complex_ba_tuple(const zs::ComplexBa& r) {
  return py::make_tuple(complex_array(r.b), complex_array(r.a));
}

std::vector<zs::ComplexSection> complex_sections_of(const ComplexArray& sos) {
  if (sos.ndim() != 2 || sos.shape(1) != 6)
    throw py::value_error("sos must have shape (n_sections, 6)");
  std::vector<zs::ComplexSection> s(static_cast<std::size_t>(sos.shape(0)));
  const std::complex<double>* d = sos.data();
  // One pointer runs through the row-major data across row boundaries: elements 0 to 5 fill the
  // first section, 6 to 11 the second. This stays aligned only while a ComplexSection holds
  // exactly six values.
  for (auto& section : s)
    for (auto& c : section)
      c = *d++;
  return s;
}

}  // namespace

// Names ending in _c take complex coefficients. The choice between them and the real versions must
// be made in Python: SosArray, for example, uses forcecast, so complex sections passed to _sos2tf
// would lose their imaginary parts.
void init_signal_design(py::module_& m) {
  m.def("_tf2zpk_c", [](const ComplexArray& b, const ComplexArray& a) {
    return complex_zpk_tuple(zs::tf2zpk(cspan_of(b), cspan_of(a)));
  });
  // Takes complex coefficients yet returns real sections, as sections_array accepts nothing else.
  m.def("_tf2sos_c",
        [](const ComplexArray& b, const ComplexArray& a, const std::string& pairing, bool analog) {
          return sections_array(zs::tf2sos(cspan_of(b), cspan_of(a), pairing_of(pairing), analog));
        });
  m.def("_sos2tf_c", [](const ComplexArray& sos) {
    return complex_ba_tuple(zs::sos2tf(complex_sections_of(sos)));
  });
  m.def("_sos2zpk_c", [](const ComplexArray& sos) {
    return complex_zpk_tuple(zs::sos2zpk(complex_sections_of(sos)));
  });
  m.def("_zpk2tf_c", [](const ComplexArray& z, const ComplexArray& p, std::complex<double> k) {
    zs::ComplexZpk s;
    s.z.assign(z.data(), z.data() + z.size());
    s.p.assign(p.data(), p.data() + p.size());
    s.k = k;
    return complex_ba_tuple(zs::zpk2tf(s));
  });
  m.def("_conjugate_paired",
        [](const ComplexArray& r) { return zs::conjugate_paired(cspan_of(r)); });
  // No argument names or defaults are registered here or below, so Python passes everything by
  // position, including an explicit None for an absent fs.
  m.def("_iirfilter", &iirfilter);
  m.def("_zpk2sos", &zpk2sos);
  m.def("_zpk2tf", &zpk2tf);
  m.def("_tf2zpk", [](const DoubleArray& b, const DoubleArray& a) {
    return zpk_tuple(zs::tf2zpk(span_of(b), span_of(a)));
  });
  m.def("_tf2sos",
        [](const DoubleArray& b, const DoubleArray& a, const std::string& pairing, bool analog) {
          return sections_array(zs::tf2sos(span_of(b), span_of(a), pairing_of(pairing), analog));
        });
  m.def("_sos2tf", [](const SosArray& sos) { return ba_tuple(zs::sos2tf(sections_of(sos))); });
  m.def("_sos2zpk", [](const SosArray& sos) { return zpk_tuple(zs::sos2zpk(sections_of(sos))); });
  // A point count and a frequency grid have separate names, so argument conversion cannot turn an
  // integer count into a one-element grid. A negative n is rejected by the conversion to size_t.
  m.def("_freqs_n", [](const DoubleArray& b, const DoubleArray& a, std::size_t n) {
    return response_tuple(zs::freqs(span_of(b), span_of(a), n));
  });
  m.def("_freqs_w", [](const DoubleArray& b, const DoubleArray& a, const DoubleArray& w) {
    return response_tuple(zs::freqs(span_of(b), span_of(a), span_of(w)));
  });
  m.def("_freqs_zpk_n", [](const ComplexArray& z, const ComplexArray& p, double k, std::size_t n) {
    return response_tuple(zs::freqs_zpk(zpk_of(z, p, k), n));
  });
  m.def("_freqs_zpk_w",
        [](const ComplexArray& z, const ComplexArray& p, double k, const DoubleArray& w) {
          return response_tuple(zs::freqs_zpk(zpk_of(z, p, k), span_of(w)));
        });
  m.def("_iirnotch",
        [](double w0, double Q, double fs) { return ba_tuple(zs::iirnotch(w0, Q, fs)); });
  m.def("_iirpeak",
        [](double w0, double Q, double fs) { return ba_tuple(zs::iirpeak(w0, Q, fs)); });
  // Only the exact string "peak" selects the peaking comb; anything else gives the notch.
  m.def("_iircomb", [](double w0, double Q, const std::string& ftype, double fs, bool pass_zero) {
    return ba_tuple(zs::iircomb(w0, Q, ftype == "peak" ? zs::CombType::peak : zs::CombType::notch,
                                fs, pass_zero));
  });
  m.def("_order", &order);
  m.def("_decimate_rows", &decimate_rows);
}

}  // namespace zelpy
