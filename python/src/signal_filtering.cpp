/// Bindings of zel::signal (the modern filtering layer) as private helpers of zel.signal: the
/// SciPy-compatible functions in python/zel/_signal_filtering.py check and reshape their
/// arguments and call these on C-contiguous float64 (or float32) arrays. SosFilter is public.

#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <complex>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "binding_support.hpp"
#include "subjects.hpp"
#include "zel/signal/filtering.hpp"
#include "zel/signal/frequency_response.hpp"
#include "zel/signal/savgol_filter.hpp"
#include "zel/signal/sos_filter.hpp"

namespace zelpy {

namespace {

namespace zs = zel::signal;
// Read through typed pointers by the kernels: C-contiguous and aligned, or converted (copied).
using ComplexArray =
    py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast | kAligned>;
template <typename T>
using Array = py::array_t<T, py::array::c_style | py::array::forcecast | kAligned>;

std::vector<zs::Section> sections_of(const Array<double>& sos) {
  if (sos.ndim() != 2 || sos.shape(1) != 6)
    throw py::value_error("sos array must be shape (n_sections, 6)");
  std::vector<zs::Section> s(static_cast<std::size_t>(sos.shape(0)));
  if (!s.empty()) std::memcpy(s.data(), sos.data(), s.size() * sizeof(zs::Section));
  return s;
}

py::array_t<std::complex<double>> complex_array(const std::vector<std::complex<double>>& v) {
  py::array_t<std::complex<double>> out(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), out.mutable_data());
  return out;
}

// x: (channels, length), zi: (channels, sections, 2); returns y and zf of the same shapes.
template <typename T>
py::tuple sosfilt_rows(const Array<double>& sos, const Array<T>& x, const Array<T>& zi) {
  const auto s = sections_of(sos);
  if (x.ndim() != 2) throw py::value_error("sosfilt: internal shape error");
  const auto C = static_cast<std::size_t>(x.shape(0));
  const auto L = static_cast<std::size_t>(x.shape(1));
  py::array_t<T> y({x.shape(0), x.shape(1)});
  py::array_t<T> zf({x.shape(0), static_cast<py::ssize_t>(s.size()), py::ssize_t{2}});
  if (static_cast<std::size_t>(zi.size()) != C * 2 * s.size())
    throw py::value_error("sosfilt: zi must hold channels * sections * 2 values");
  if (zi.size() != 0)
    std::memcpy(zf.mutable_data(), zi.data(), static_cast<std::size_t>(zi.size()) * sizeof(T));
  {
    const std::span<const T> xs(x.data(), C * L);
    const std::span<T> ys(y.mutable_data(), C * L);
    const std::span<T> zs_(zf.mutable_data(), C * 2 * s.size());
    const ReleaseGilIf release(true);
    zs::sosfilt(s, zs::Block<const T>::rows(xs, C, L), zs::Block<T>::rows(ys, C, L), zs_);
  }
  return py::make_tuple(y, zf);
}

template <typename T>
py::tuple lfilter_rows(const DoubleArray& b, const DoubleArray& a, const Array<T>& x,
                       const Array<T>& zi) {
  const auto C = static_cast<std::size_t>(x.shape(0));
  const auto L = static_cast<std::size_t>(x.shape(1));
  const std::size_t K = static_cast<std::size_t>(std::max(a.size(), b.size())) - 1;
  py::array_t<T> y({x.shape(0), x.shape(1)});
  py::array_t<T> zf({x.shape(0), static_cast<py::ssize_t>(K)});
  if (static_cast<std::size_t>(zi.size()) != C * K)
    throw py::value_error("lfilter: zi must hold channels * (max(len(a), len(b)) - 1) values");
  if (zi.size() != 0)
    std::memcpy(zf.mutable_data(), zi.data(), static_cast<std::size_t>(zi.size()) * sizeof(T));
  {
    const std::span<const T> xs(x.data(), C * L);
    const std::span<T> ys(y.mutable_data(), C * L);
    const std::span<T> z(zf.mutable_data(), C * K);
    const ReleaseGilIf release(true);
    zs::lfilter(span_of(b), span_of(a), zs::Block<const T>::rows(xs, C, L),
                zs::Block<T>::rows(ys, C, L), z);
  }
  return py::make_tuple(y, zf);
}

zs::PadType pad_of(const std::optional<std::string>& p) {
  if (!p) return zs::PadType::none;
  if (*p == "odd") return zs::PadType::odd;
  if (*p == "even") return zs::PadType::even;
  return zs::PadType::constant;
}

// A vector handed to NumPy without a copy.
py::array_t<double> adopt(std::vector<double>&& v) {
  auto* owner = new std::vector<double>(std::move(v));
  py::capsule free_owner(owner, [](void* p) { delete static_cast<std::vector<double>*>(p); });
  return py::array_t<double>(static_cast<py::ssize_t>(owner->size()), owner->data(), free_owner);
}

// x: (channels, length); each row filtered forward and backward. One row comes back as the
// library's vector itself.
py::array_t<double> filtfilt_rows(const std::optional<Array<double>>& sos,
                                  const std::optional<DoubleArray>& b,
                                  const std::optional<DoubleArray>& a, const DoubleArray& x,
                                  const std::optional<std::string>& padtype,
                                  std::optional<std::size_t> padlen) {
  const auto C = static_cast<std::size_t>(x.shape(0));
  const auto L = static_cast<std::size_t>(x.shape(1));
  const std::vector<zs::Section> s = sos ? sections_of(*sos) : std::vector<zs::Section>{};
  const zs::PadType pad = pad_of(padtype);
  const double* in = x.data();
  if (C == 1) {
    std::vector<double> r;
    {
      const ReleaseGilIf release(true);
      const std::span<const double> row(in, L);
      r = sos ? zs::sosfiltfilt(s, row, pad, padlen)
              : zs::filtfilt(span_of(*b), span_of(*a), row, pad, padlen);
    }
    return adopt(std::move(r));
  }
  py::array_t<double> y({x.shape(0), x.shape(1)});
  double* out = y.mutable_data();
  const ReleaseGilIf release(true);
  for (std::size_t c = 0; c < C; ++c) {
    const std::span<const double> row(in + c * L, L);
    const std::vector<double> r = sos ? zs::sosfiltfilt(s, row, pad, padlen)
                                      : zs::filtfilt(span_of(*b), span_of(*a), row, pad, padlen);
    std::copy(r.begin(), r.end(), out + c * L);
  }
  return y;
}

/// SosFilter with a lock: filter, reset, steady_state and zi from several threads are
/// serialised, each call whole. filter waits for the lock without the GIL.
struct SharedSosFilter {
  SharedSosFilter(const std::vector<zs::Section>& sos, std::size_t channels)
      : filter(sos, channels) {}
  zs::SosFilter filter;
  std::mutex mutex;
};

py::tuple response_result(const zs::FrequencyResponse& r) {
  return py::make_tuple(to_array(r.w), complex_array(r.h));
}

py::array_t<double> savgol_rows(const DoubleArray& x, int window, int polyorder, int deriv,
                                double delta, const std::string& mode, double cval) {
  const auto C = static_cast<std::size_t>(x.shape(0));
  const auto L = static_cast<std::size_t>(x.shape(1));
  const zs::SavgolMode m = mode == "mirror"     ? zs::SavgolMode::mirror
                           : mode == "constant" ? zs::SavgolMode::constant
                           : mode == "nearest"  ? zs::SavgolMode::nearest
                           : mode == "wrap"     ? zs::SavgolMode::wrap
                                                : zs::SavgolMode::interp;
  const double* in = x.data();
  if (C == 1) {
    std::vector<double> r;
    {
      const ReleaseGilIf release(true);
      r = zs::savgol_filter(std::span<const double>(in, L), window, polyorder, deriv, delta, m,
                            cval);
    }
    return adopt(std::move(r));
  }
  py::array_t<double> y({x.shape(0), x.shape(1)});
  double* out = y.mutable_data();
  const ReleaseGilIf release(true);
  for (std::size_t c = 0; c < C; ++c) {
    const auto r = zs::savgol_filter(std::span<const double>(in + c * L, L), window, polyorder,
                                     deriv, delta, m, cval);
    std::copy(r.begin(), r.end(), out + c * L);
  }
  return y;
}

}  // namespace

void init_signal_filtering(py::module_& m) {
  m.def("_sosfilt_rows", &sosfilt_rows<double>);
  m.def("_sosfilt_rows", &sosfilt_rows<float>);
  m.def("_lfilter_rows", &lfilter_rows<double>);
  m.def("_lfilter_rows", &lfilter_rows<float>);
  m.def("_sosfilt_zi",
        [](const Array<double>& sos) { return to_array(zs::sosfilt_zi(sections_of(sos))); });
  m.def("_lfilter_zi", [](const DoubleArray& b, const DoubleArray& a) {
    return to_array(zs::lfilter_zi(span_of(b), span_of(a)));
  });
  m.def("_filtfilt_rows", &filtfilt_rows);
  m.def("_freqz_n", [](const DoubleArray& b, const DoubleArray& a, std::size_t n, bool whole,
                       std::optional<double> fs, bool nyq) {
    return response_result(zs::freqz(span_of(b), span_of(a), n, whole, fs, nyq));
  });
  m.def("_freqz_w", [](const DoubleArray& b, const DoubleArray& a, const DoubleArray& w,
                       std::optional<double> fs) {
    return response_result(zs::freqz(span_of(b), span_of(a), span_of(w), fs));
  });
  m.def("_sosfreqz_n",
        [](const Array<double>& sos, std::size_t n, bool whole, std::optional<double> fs) {
          return response_result(zs::sosfreqz(sections_of(sos), n, whole, fs));
        });
  m.def("_sosfreqz_w",
        [](const Array<double>& sos, const DoubleArray& w, std::optional<double> fs) {
          return response_result(zs::sosfreqz(sections_of(sos), span_of(w), fs));
        });
  m.def("_group_delay", [](const DoubleArray& b, const DoubleArray& a, std::optional<std::size_t> n,
                           std::optional<DoubleArray> w, bool whole, std::optional<double> fs) {
    const zs::GroupDelay g = n ? zs::group_delay(span_of(b), span_of(a), *n, whole, fs)
                               : zs::group_delay(span_of(b), span_of(a), span_of(*w), fs);
    std::vector<double> singular(g.singular.begin(), g.singular.end());
    return py::make_tuple(to_array(g.w), to_array(g.gd), to_array(singular));
  });
  m.def("_savgol_rows", &savgol_rows);

  py::class_<SharedSosFilter>(m, "SosFilter", R"doc(
Streaming filter of second-order sections: the state carries over from one call to the next, so
filtering a signal block by block gives the bits of one ``sosfilt`` call.

The object is meant for one thread at a time: calls from several threads are serialised by a
lock, never interleaved within a block (which thread's block comes first is not defined).

Parameters
----------
sos : array_like, shape (n_sections, 6)
    Second-order sections with ``sos[:, 3] == 1``.
channels : int, optional
    Number of channels; blocks are arrays of shape (n,) for one channel or (n, channels).

Examples
--------
>>> import numpy as np, zel.signal as zs
>>> f = zs.SosFilter(zs.butter(4, 0.1, output='sos'))
>>> y = np.concatenate([f.filter(np.ones(5)), f.filter(np.ones(5))])
>>> bool(np.allclose(y, zs.sosfilt(zs.butter(4, 0.1, output='sos'), np.ones(10))))
True
)doc")
      .def(py::init([](const Array<double>& sos, std::size_t channels) {
             return std::make_unique<SharedSosFilter>(sections_of(sos), channels);
           }),
           py::arg("sos"), py::arg("channels") = 1)
      .def_property_readonly("channels",
                             [](const SharedSosFilter& f) { return f.filter.channels(); })
      .def_property_readonly("n_sections",
                             [](const SharedSosFilter& f) { return f.filter.sections(); })
      .def(
          "filter",
          [](SharedSosFilter& f, const DoubleArray& x) {
            const std::size_t C = f.filter.channels();
            if (!(x.ndim() == 1 && C == 1) &&
                !(x.ndim() == 2 && static_cast<std::size_t>(x.shape(1)) == C))
              throw py::value_error(
                  "SosFilter.filter: x must have shape (n,) for one channel or (n, " +
                  std::to_string(C) + ")");
            py::array_t<double> y(x.request().shape);
            const std::span<const double> in(x.data(), static_cast<std::size_t>(x.size()));
            const std::span<double> out(y.mutable_data(), static_cast<std::size_t>(x.size()));
            const ReleaseGilIf release(true);
            const std::lock_guard lock(f.mutex);
            f.filter.process(in, out);
            return y;
          },
          py::arg("x"), "Filters a block (shape (n,) or (n, channels)) and returns the output.")
      .def(
          "reset",
          [](SharedSosFilter& f) {
            const auto lock = lock_releasing_gil(f.mutex);
            f.filter.reset();
          },
          "Sets the state to rest.")
      .def(
          "steady_state",
          [](SharedSosFilter& f, const DoubleArray& first) {
            const auto lock = lock_releasing_gil(f.mutex);
            f.filter.steady_state(span_of(first));
          },
          py::arg("first"),
          "Starts from the steady state of a constant input equal to first[c] on channel c.")
      .def_property(
          "zi",
          [](SharedSosFilter& f) {
            std::vector<double> z;
            {
              const auto lock = lock_releasing_gil(f.mutex);
              z = f.filter.state();
            }
            py::array_t<double> out({static_cast<py::ssize_t>(f.filter.channels()),
                                     static_cast<py::ssize_t>(f.filter.sections()),
                                     py::ssize_t{2}});
            std::copy(z.begin(), z.end(), out.mutable_data());
            return out;
          },
          [](SharedSosFilter& f, const DoubleArray& z) {
            const auto lock = lock_releasing_gil(f.mutex);
            f.filter.set_state(span_of(z));
          },
          "The state, shape (channels, n_sections, 2).")
      .def("__repr__", [](const SharedSosFilter& f) {
        return "SosFilter(n_sections=" + std::to_string(f.filter.sections()) +
               ", channels=" + std::to_string(f.filter.channels()) + ")";
      });
}

}  // namespace zelpy
