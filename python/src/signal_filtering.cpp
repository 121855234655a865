/// Bindings of zel::signal (the modern filtering layer) as private helpers of zel.signal: the
/// SciPy-compatible functions in python/zel/_signal_filtering.py check and reshape their
/// arguments and call these on C-contiguous float64 (or float32) arrays. SosFilter is public.

#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "binding_support.hpp"
#include "pickling.hpp"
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
// The forcecast flag lets pybind11 convert other dtypes and layouts, so a strided or integer input
// arrives as a packed copy, while an array that already fits is read in place.
template <typename T>
using Array = py::array_t<T, py::array::c_style | py::array::forcecast | kAligned>;

// Turns the rows of an (n, 6) array into sections, and raises ValueError for any other shape. Zero
// rows are accepted here and give an empty vector.
std::vector<zs::Section> sections_of(const Array<double>& sos) {
  if (sos.ndim() != 2 || sos.shape(1) != 6)
    throw py::value_error("sos array must be shape (n_sections, 6)");
  std::vector<zs::Section> s(static_cast<std::size_t>(sos.shape(0)));
  // One copy moves all rows, which relies on a Section being exactly six packed doubles in column
  // order: 3 rows are 18 doubles, or 144 bytes. The empty case is skipped because data() of an
  // empty vector may be null.
  if (!s.empty()) std::memcpy(s.data(), sos.data(), s.size() * sizeof(zs::Section));
  return s;
}

// Copies into memory owned by the new 1-D array, so the vector may be destroyed afterwards. adopt
// avoids this copy where the vector can be given away.
py::array_t<std::complex<double>> complex_array(const std::vector<std::complex<double>>& v) {
  py::array_t<std::complex<double>> out(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), out.mutable_data());
  return out;
}

// Index of the first NaN or infinity among n values, or -1. A block is tested as a whole first:
// x * 0 is 0 for every finite x and NaN otherwise, summed in eight independent accumulators (a
// loop the compiler vectorises); only a block whose sum is not 0 is searched. Compiled for AVX2
// and the baseline where the compiler can choose at load time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define ZELPY_SCAN_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZELPY_SCAN_CLONES
#endif

// Forced inline so that the loops are compiled again inside each clone of the callers; as a
// separate function they would be built for the baseline target only.
template <typename T>
[[gnu::always_inline]] inline py::ssize_t scan_blocks(const T* p, std::size_t n) {
  constexpr std::size_t kBlock = 512;
  constexpr std::size_t kAcc = 8;
  for (std::size_t at = 0; at < n; at += kBlock) {
    // The last block may be short: n = 1003 gives blocks of 512 and 491 values.
    const std::size_t m = std::min(kBlock, n - at);
    const T* q = p + at;
    T acc[kAcc] = {};
    std::size_t i = 0;
    // Whole groups of eight go to separate accumulators, so the additions need no reordering to
    // run side by side. A block of 491 values has 61 such groups and leaves 3 for the loop below.
    for (; i + kAcc <= m; i += kAcc)
      for (std::size_t k = 0; k < kAcc; ++k)
        acc[k] += q[i + k] * T(0);
    for (; i < m; ++i)
      acc[0] += q[i] * T(0);
    T sum = 0;
    for (std::size_t k = 0; k < kAcc; ++k)
      sum += acc[k];
    // A negative value times 0 gives -0, which still equals 0, so finite blocks pass. NaN equals
    // nothing, so one bad value anywhere in the block leads to the search. This depends on IEEE
    // arithmetic: under compiler options that assume finite values the test could be removed.
    if (!(sum == T(0)))
      for (std::size_t j = 0; j < m; ++j)
        if (!std::isfinite(q[j])) return static_cast<py::ssize_t>(at + j);
  }
  return -1;
}

// Overloads on the element type rather than a template, so that each carries the clone attribute
// and generic callers still pick the right one from the pointer type.
ZELPY_SCAN_CLONES py::ssize_t first_nonfinite_in(const double* p, std::size_t n) {
  return scan_blocks(p, n);
}
ZELPY_SCAN_CLONES py::ssize_t first_nonfinite_in(const float* p, std::size_t n) {
  return scan_blocks(p, n);
}

// Filters rows x (channels C, length L, C-contiguous) into y four channels and a stretch of
// samples at a time, filter(x block, y block, state of those channels) carrying the state from
// one stretch to the next (so the result is that of one call), and checks each stretch for NaN
// or infinity. With state (per > 0 values a channel) the state is checked: a non-finite value in
// the data or the state leaves the state non-finite from then on (no operation of the recursion
// turns a non-finite operand into a finite result, and every state value feeds the next; the
// filtering tests pin this), so only a stretch whose final state is not finite is searched.
// Without state (a gain) the outputs are checked. Returns the flat index into y of the first
// non-finite output found, C * L when only the final state is not finite, or -1; the filtering
// stops at the first failure. E is the element type, V the type of its parts.
template <typename E, typename V, typename Filter>
py::ssize_t filter_checked(const E* x, E* y, std::span<E> z, std::size_t per, std::size_t C,
                           std::size_t L, Filter filter) {
  // Channels left over form a smaller last group: 10 channels run as 4, 4 and 2.
  constexpr std::size_t kGroup = 4;
  // Bounds how much is filtered before a failure is noticed, and how much must be searched for it.
  // A length of 20000 runs as 8192, 8192 and 3616 samples.
  constexpr std::size_t kStretch = 8192;
  // 1 for real elements and 2 for complex ones, whose real and imaginary parts lie next to each
  // other as the standard guarantees for std::complex.
  constexpr std::size_t parts = sizeof(E) / sizeof(V);
  // Scans the parts and converts the result back to an element index: a NaN at part 7 of complex
  // data is the imaginary part of element 3. The -1 is returned before the division, which would
  // turn -1 / 2 into 0 and report a failure at element 0.
  const auto scan = [](const E* p, std::size_t n) {
    const py::ssize_t i = first_nonfinite_in(reinterpret_cast<const V*>(p), n * parts);
    return i < 0 ? i : i / static_cast<py::ssize_t>(parts);
  };
  for (std::size_t c0 = 0; c0 < C; c0 += kGroup) {
    const std::size_t G = std::min(kGroup, C - c0);
    // The state is stored channel after channel, per values each. With per = 4, the group starting
    // at channel 4 owns z[16] to z[31] when it is full. filter updates these values in place,
    // which is what carries them to the next stretch.
    const std::span<E> zg = z.subspan(c0 * per, G * per);
    for (std::size_t t0 = 0; t0 < L; t0 += kStretch) {
      const std::size_t n = std::min(kStretch, L - t0);
      const std::size_t at = c0 * L + t0;
      // Reaches from the group's first sample in this stretch to the last sample of its last
      // channel, and no further. For G = 4, L = 10000 and t0 = 8192, n is 1808 and the extent
      // 31808, which ends exactly at 40000, the end of the four rows. Using G * L here would run
      // past the arrays in the last group.
      const std::size_t extent = (G - 1) * L + n;
      // Each block is n samples by G channels; neighbouring samples are 1 element apart and
      // neighbouring channels L apart, matching the row layout of x and y.
      filter(zs::Block<const E>{std::span<const E>(x + at, extent), n, G, 1, L},
             zs::Block<E>{std::span<E>(y + at, extent), n, G, 1, L}, zg);
      // The usual way through with a state: for four channels of four state values, 16 numbers are
      // scanned instead of 32768 outputs.
      if (per > 0 && scan(zg.data(), zg.size()) < 0) continue;
      // The search runs channel by channel inside this stretch only, so the index found is the
      // first in processing order, not always the lowest in y. If channel 0 fails at sample 9000
      // and channel 1 at sample 5, the index returned is L + 5, because the first stretch is
      // checked before the second.
      for (std::size_t c = 0; c < G; ++c) {
        const py::ssize_t i = scan(y + at + c * L, n);
        if (i >= 0) return static_cast<py::ssize_t>(at + c * L) + i;
      }
      // The outputs of this stretch are finite but its state is not. C * L is one past the last
      // valid index, so for non-empty data it can't be confused with an output position.
      if (per > 0) return static_cast<py::ssize_t>(C * L);
    }
  }
  // Matters when L is 0: the stretch loop never ran, so a non-finite initial state has not been
  // seen yet. The value returned is then C * L = 0, although y has no element 0.
  if (per > 0 && scan(z.data(), z.size()) >= 0) return static_cast<py::ssize_t>(C * L);
  return -1;
}

// Rows x (C, L) and state zi (C, per) of element type E filtered by filter(x, y, z) with the
// checks of filter_checked; returns (y, zf, index of the first non-finite output or -1).
template <typename E, typename V, typename Filter>
py::tuple rows_checked(const Array<E>& x, const Array<E>& zi, std::size_t per, Filter filter) {
  // The outputs and the final state are a complete result only if the returned index is -1. After
  // a failure the filtering has stopped, and the rest of the freshly allocated y has not been
  // written.
  if (x.ndim() != 2) throw py::value_error("internal shape error: x must be 2-D");
  const auto C = static_cast<std::size_t>(x.shape(0));
  const auto L = static_cast<std::size_t>(x.shape(1));
  // Only the number of values is compared, so a state shaped (channels, sections, 2) passes when
  // per is 2 * sections. The returned zf is always (channels, per), whatever the shape of zi.
  if (static_cast<std::size_t>(zi.size()) != C * per)
    throw py::value_error("internal shape error: zi must hold channels * state values");
  py::array_t<E> y({x.shape(0), x.shape(1)});
  py::array_t<E> zf(std::vector<py::ssize_t>{x.shape(0), static_cast<py::ssize_t>(per)});
  // The filter overwrites its state, so it works on a copy and the caller's zi stays as it was.
  std::copy(zi.data(), zi.data() + zi.size(), zf.mutable_data());
  py::ssize_t bad = -1;
  {
    const std::span<E> z(zf.mutable_data(), C * per);
    // Short inputs keep the GIL, long ones let other Python threads run. The enclosing block ends
    // before make_tuple, which creates Python objects and needs the GIL again.
    const ReleaseGilIf release(C * L >= kReleaseGilPoints);
    bad = filter_checked<E, V>(x.data(), y.mutable_data(), z, per, C, L, filter);
  }
  return py::make_tuple(y, zf, bad);
}

// x: (channels, length), zi: (channels, sections, 2).
template <typename T>
py::tuple sosfilt_rows(const Array<double>& sos, const Array<T>& x, const Array<T>& zi) {
  // The sections are copied out of the array once, before the GIL may be released, and shared by
  // all channel groups.
  const auto s = sections_of(sos);
  // Each section keeps two state values per channel, so 3 sections and 2 channels need a zi of 12
  // values.
  return rows_checked<T, T>(x, zi, 2 * s.size(),
                            [&](auto xb, auto yb, auto z) { zs::sosfilt(s, xb, yb, z); });
}

// x: (channels, length), zi: (channels, max(len(a), len(b)) - 1).
template <typename T>
py::tuple lfilter_rows(const DoubleArray& b, const DoubleArray& a, const Array<T>& x,
                       const Array<T>& zi) {
  // Lengths 3 for b and 5 for a give 4 state values a channel. Two single coefficients give K = 0,
  // a pure gain, for which filter_checked scans the outputs instead of the state. b and a must not
  // both be empty, since the subtraction is unsigned and would wrap.
  const std::size_t K = static_cast<std::size_t>(std::max(a.size(), b.size())) - 1;
  const auto bs = span_of(b);
  const auto as = span_of(a);
  return rows_checked<T, T>(x, zi, K,
                            [&](auto xb, auto yb, auto z) { zs::lfilter(bs, as, xb, yb, z); });
}

// None means no padding. Any string other than "odd" or "even" selects constant padding without an
// error, so the name has to be validated before the call.
zs::PadType pad_of(const std::optional<std::string>& p) {
  if (!p) return zs::PadType::none;
  if (*p == "odd") return zs::PadType::odd;
  if (*p == "even") return zs::PadType::even;
  return zs::PadType::constant;
}

// A vector handed to NumPy without a copy.
template <typename T>
py::array_t<T> adopt(std::vector<T>&& v) {
  // The vector moves to the heap so that its buffer outlives this call; the elements themselves
  // stay where they are. Python objects are created here, so the GIL must be held.
  auto* owner = new std::vector<T>(std::move(v));
  // The array keeps the capsule as its base, and the vector is deleted when the last array or view
  // using the buffer is gone. Passing a base is also what makes pybind11 use the memory directly:
  // without one it would copy.
  py::capsule free_owner(owner, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return py::array_t<T>(static_cast<py::ssize_t>(owner->size()), owner->data(), free_owner);
}

// x: (channels, length); each row filtered forward and backward. One row comes back as the
// library's vector itself.
py::array_t<double> filtfilt_rows(const std::optional<Array<double>>& sos,
                                  const std::optional<DoubleArray>& b,
                                  const std::optional<DoubleArray>& a, const DoubleArray& x,
                                  const std::optional<std::string>& padtype,
                                  std::optional<std::size_t> padlen) {
  // x must be 2-D, and the caller gives either sos or both b and a: the optionals are dereferenced
  // below without a further test. When sos is present, b and a are ignored.
  const auto C = static_cast<std::size_t>(x.shape(0));
  const auto L = static_cast<std::size_t>(x.shape(1));
  const std::vector<zs::Section> s = sos ? sections_of(*sos) : std::vector<zs::Section>{};
  const zs::PadType pad = pad_of(padtype);
  const double* in = x.data();
  // A single row needs no output array to copy into. The inner block ends first because adopt
  // needs the GIL.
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
  // Declared after y, so it is destroyed before y: the GIL is held again by the time y is
  // released, also when a row throws. Up to then the loop may touch only raw pointers and C++
  // objects.
  const ReleaseGilIf release(true);
  for (std::size_t c = 0; c < C; ++c) {
    const std::span<const double> row(in + c * L, L);
    const std::vector<double> r = sos ? zs::sosfiltfilt(s, row, pad, padlen)
                                      : zs::filtfilt(span_of(*b), span_of(*a), row, pad, padlen);
    // Each result must have exactly L values to fill its row of y.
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
  // A mutex can be neither copied nor moved, so objects of this type are built in place behind a
  // unique_ptr, and a copy takes over only the filter and gets a mutex of its own.
  std::mutex mutex;
};

// Packs a response as the pair (frequencies, complex values) that every freqz and sosfreqz binding
// returns.
py::tuple response_result(const zs::FrequencyResponse& r) {
  return py::make_tuple(to_array(r.w), complex_array(r.h));
}

// Smooths each row of a 2-D x on its own, with the same one-row shortcut and GIL handling as
// filtfilt_rows.
py::array_t<double> savgol_rows(const DoubleArray& x, int window, int polyorder, int deriv,
                                double delta, const std::string& mode, double cval) {
  const auto C = static_cast<std::size_t>(x.shape(0));
  const auto L = static_cast<std::size_t>(x.shape(1));
  // Any name not listed selects interp, so a misspelt mode is not reported here. cval is passed on
  // for every mode.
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

using Complex = std::complex<double>;

// A flat view without a copy; the array must stay alive for as long as the span is used. The
// bindings below meet this because their arguments live until the call returns.
std::span<const Complex> cspan(const ComplexArray& a) {
  return {a.data(), static_cast<std::size_t>(a.size())};
}

// The complex counterpart of sections_of, with the same shape rule.
std::vector<zs::ComplexSection> complex_sections_of(const ComplexArray& sos) {
  if (sos.ndim() != 2 || sos.shape(1) != 6)
    throw py::value_error("sos array must be shape (n_sections, 6)");
  std::vector<zs::ComplexSection> s(static_cast<std::size_t>(sos.shape(0)));
  const Complex* p = sos.data();
  // Reads the values in row order, six per section, so row 1, column 3 is value 9. Assigning one
  // by one makes no assumption about the memory layout of ComplexSection.
  for (auto& section : s)
    for (auto& v : section)
      v = *p++;
  return s;
}

// Index of the first NaN or infinity of a contiguous array of real or complex float32, float64
// or long double (parts of complex values counted separately), or -1.
template <typename T>
py::ssize_t first_nonfinite_of(const T* p, py::ssize_t n) {
  // float and double go to the block scan. The choice has to be made at compile time, as there is
  // no first_nonfinite_in overload for long double and a plain if would not compile.
  if constexpr (sizeof(T) <= 8) {
    return first_nonfinite_in(p, static_cast<std::size_t>(n));
  } else {
    for (py::ssize_t i = 0; i < n; ++i)
      if (!std::isfinite(p[i])) return i;
    return -1;
  }
}

// Takes an array of any dtype unconverted and chooses the scan from its kind and item size. The
// result is an element index in C order, or -1, which is also the answer for an empty array.
py::ssize_t first_nonfinite(const py::array& a) {
  // The scans walk the memory as one run, so gaps or another axis order would give wrong values
  // and indices.
  if (!(a.flags() & py::array::c_style)) throw py::value_error("internal: array not contiguous");
  const char kind = a.dtype().kind();
  const auto item = a.dtype().itemsize();
  const py::ssize_t n = a.size();
  // The size alone does not settle the type: float64 and complex64 both have 8-byte items. Complex
  // data is scanned as twice as many reals and the index halved, so an infinity at part 11 belongs
  // to element 5.
  if ((kind == 'f' && item == 8) || (kind == 'c' && item == 16)) {
    const py::ssize_t k = kind == 'c' ? 2 : 1;
    const py::ssize_t i = first_nonfinite_of(static_cast<const double*>(a.data()), n * k);
    return i < 0 ? -1 : i / k;
  }
  if ((kind == 'f' && item == 4) || (kind == 'c' && item == 8)) {
    const py::ssize_t k = kind == 'c' ? 2 : 1;
    const py::ssize_t i = first_nonfinite_of(static_cast<const float*>(a.data()), n * k);
    return i < 0 ? -1 : i / k;
  }
  // The expected size is one long double for real data and two for complex. Where long double
  // takes 16 bytes that is 2 * 16 / 2 = 16 and 2 * 16 / 1 = 32.
  if ((kind == 'f' || kind == 'c') &&
      item == 2 * static_cast<py::ssize_t>(sizeof(long double)) / (kind == 'c' ? 1 : 2)) {
    const py::ssize_t k = kind == 'c' ? 2 : 1;
    const py::ssize_t i = first_nonfinite_of(static_cast<const long double*>(a.data()), n * k);
    return i < 0 ? -1 : i / k;
  }
  // Reached by integers, booleans and half precision, for example.
  throw py::type_error("internal: unsupported dtype for a finiteness check");
}

// Complex rows x (channels, length), each filtered forward and backward through sos or b, a;
// one row comes back as the library's vector itself.
py::array_t<Complex> filtfilt_rows_complex(const std::optional<ComplexArray>& sos,
                                           const std::optional<ComplexArray>& b,
                                           const std::optional<ComplexArray>& a,
                                           const ComplexArray& x,
                                           const std::optional<std::string>& padtype,
                                           std::optional<std::size_t> padlen) {
  if (x.ndim() != 2) throw py::value_error("internal shape error: x must be 2-D");
  const auto C = static_cast<std::size_t>(x.shape(0));
  const auto L = static_cast<std::size_t>(x.shape(1));
  const std::vector<zs::ComplexSection> s =
      sos ? complex_sections_of(*sos) : std::vector<zs::ComplexSection>{};
  const zs::PadType pad = pad_of(padtype);
  // Makes the choice between sos and b, a in one place for both paths below; when sos is absent, b
  // and a must both be given. The sections were built beforehand, so each row reuses them.
  const auto run = [&](std::span<const Complex> row) {
    return sos ? zs::sosfiltfilt(s, row, pad, padlen)
               : zs::filtfilt(cspan(*b), cspan(*a), row, pad, padlen);
  };
  if (C == 1) {
    std::vector<Complex> r;
    {
      // Unlike filtfilt_rows, short complex inputs keep the GIL.
      const ReleaseGilIf release(L >= kReleaseGilPoints);
      r = run(std::span<const Complex>(x.data(), L));
    }
    return adopt(std::move(r));
  }
  py::array_t<Complex> y({x.shape(0), x.shape(1)});
  Complex* out = y.mutable_data();
  // As in filtfilt_rows, the guard comes after y so that the GIL is back before y can be released.
  const ReleaseGilIf release(C * L >= kReleaseGilPoints);
  for (std::size_t c = 0; c < C; ++c) {
    const std::vector<Complex> r = run(std::span<const Complex>(x.data() + c * L, L));
    std::copy(r.begin(), r.end(), out + c * L);
  }
  return y;
}

}  // namespace

// The underscored helpers are registered without argument names, so Python must pass their
// arguments by position, in the order of the C++ parameters. In their names, _n takes a number of
// frequency points, _w a given list of frequencies, and a final _c complex coefficients.
void init_signal_filtering(py::module_& m) {
  // pybind11 first tries the overloads without conversion, so float32 x and zi reach the float
  // version although double is registered first. If an argument needs converting, a second pass
  // takes the first overload that accepts it, which is double, and the result is then float64.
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
  // n takes precedence over w; when n is None, w must be given because it is dereferenced.
  m.def("_group_delay", [](const DoubleArray& b, const DoubleArray& a, std::optional<std::size_t> n,
                           std::optional<DoubleArray> w, bool whole, std::optional<double> fs) {
    const zs::GroupDelay g = n ? zs::group_delay(span_of(b), span_of(a), *n, whole, fs)
                               : zs::group_delay(span_of(b), span_of(a), span_of(*w), fs);
    // Converted to double so that it can go through to_array like the other two results.
    std::vector<double> singular(g.singular.begin(), g.singular.end());
    return py::make_tuple(to_array(g.w), to_array(g.gd), to_array(singular));
  });
  m.def("_savgol_rows", &savgol_rows);
  m.def("_first_nonfinite", &first_nonfinite);
  m.def("_savgol_coeffs_modern", [](int window, int polyorder, int deriv, double delta,
                                    std::optional<double> pos, bool use_dot) {
    std::vector<double> c;
    {
      // Only windows of at least 4096 points are worth giving up the GIL for.
      const ReleaseGilIf release(window >= 4096);
      c = zs::savgol_coeffs(window, polyorder, deriv, delta, pos, use_dot);
    }
    return to_array(c);
  });
  m.def("_lfilter_rows_c", [](const ComplexArray& b, const ComplexArray& a, const ComplexArray& x,
                              const ComplexArray& zi) {
    const std::size_t K = static_cast<std::size_t>(std::max(a.size(), b.size())) - 1;
    const auto bs = cspan(b);
    const auto as = cspan(a);
    // With double as the part type, the checks scan real and imaginary parts separately, but the
    // index returned still counts complex elements.
    return rows_checked<Complex, double>(
        x, zi, K, [&](auto xb, auto yb, auto z) { zs::lfilter(bs, as, xb, yb, z); });
  });
  m.def("_sosfilt_rows_c",
        [](const ComplexArray& sos, const ComplexArray& x, const ComplexArray& zi) {
          const auto s = complex_sections_of(sos);
          return rows_checked<Complex, double>(
              x, zi, 2 * s.size(), [&](auto xb, auto yb, auto z) { zs::sosfilt(s, xb, yb, z); });
        });
  m.def("_filtfilt_rows_c", &filtfilt_rows_complex);
  m.def("_lfilter_zi_c", [](const ComplexArray& b, const ComplexArray& a) {
    return complex_array(zs::lfilter_zi(cspan(b), cspan(a)));
  });
  m.def("_sosfilt_zi_c", [](const ComplexArray& sos) {
    return complex_array(zs::sosfilt_zi(complex_sections_of(sos)));
  });
  m.def("_freqz_n_c", [](const ComplexArray& b, const ComplexArray& a, std::size_t n, bool whole,
                         std::optional<double> fs, bool nyq) {
    return response_result(zs::freqz(cspan(b), cspan(a), n, whole, fs, nyq));
  });
  m.def("_freqz_w_c", [](const ComplexArray& b, const ComplexArray& a, const DoubleArray& w,
                         std::optional<double> fs) {
    return response_result(zs::freqz(cspan(b), cspan(a), span_of(w), fs));
  });
  m.def("_sosfreqz_n_c",
        [](const ComplexArray& sos, std::size_t n, bool whole, std::optional<double> fs) {
          return response_result(zs::sosfreqz(complex_sections_of(sos), n, whole, fs));
        });
  m.def("_sosfreqz_w_c",
        [](const ComplexArray& sos, const DoubleArray& w, std::optional<double> fs) {
          return response_result(zs::sosfreqz(complex_sections_of(sos), span_of(w), fs));
        });
  m.def("_group_delay_c",
        [](const ComplexArray& b, const ComplexArray& a, std::optional<std::size_t> n,
           std::optional<DoubleArray> w, bool whole, std::optional<double> fs) {
          const zs::GroupDelay g = n ? zs::group_delay(cspan(b), cspan(a), *n, whole, fs)
                                     : zs::group_delay(cspan(b), cspan(a), span_of(*w), fs);
          std::vector<double> singular(g.singular.begin(), g.singular.end());
          return py::make_tuple(to_array(g.w), to_array(g.gd), to_array(singular));
        });

  // Members that read or change the state take the mutex; channels, n_sections and the repr read
  // only the two counts and do not.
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
             // A wrong sos shape raises ValueError from sections_of before any filter is built.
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
            // A single-channel filter accepts (n,) and also (n, 1). The output takes the shape of
            // x, so either form comes back as it was given.
            if (!(x.ndim() == 1 && C == 1) &&
                !(x.ndim() == 2 && static_cast<std::size_t>(x.shape(1)) == C))
              throw py::value_error(
                  "SosFilter.filter: x must have shape (n,) for one channel or (n, " +
                  std::to_string(C) + ")");
            py::array_t<double> y(x.request().shape);
            // Samples are interleaved, unlike in the row helpers: the value of channel c at time t
            // is at t * C + c.
            const std::span<const double> in(x.data(), static_cast<std::size_t>(x.size()));
            // As sosfilt: a NaN or infinity would leave the state, and every later output, NaN.
            require_finite(in, "SosFilter.filter", "x");
            const std::span<double> out(y.mutable_data(), static_cast<std::size_t>(x.size()));
            // The GIL is given up before waiting for the mutex, and the guards are undone in
            // reverse, so the mutex is free before the GIL is taken back. Otherwise a thread
            // holding the mutex could wait for the GIL while another holds the GIL and waits for
            // the mutex, and both would hang.
            const ReleaseGilIf release(true);
            const std::lock_guard lock(f.mutex);
            f.filter.process(in, out);
            return y;
          },
          py::arg("x"),
          "Filters a block (shape (n,) or (n, channels), finite) and returns the output.")
      .def(
          "reset",
          [](SharedSosFilter& f) {
            // Takes the same mutex as filter, so a reset falls between two blocks and never inside
            // one.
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
            // The state is copied under the lock and the array built afterwards, so the lock isn't
            // held while NumPy allocates.
            std::vector<double> z;
            {
              const auto lock = lock_releasing_gil(f.mutex);
              z = f.filter.state();
            }
            py::array_t<double> out({static_cast<py::ssize_t>(f.filter.channels()),
                                     static_cast<py::ssize_t>(f.filter.sections()),
                                     py::ssize_t{2}});
            // The flat order is channel, section, value. With 2 channels and 3 sections, the first
            // value of section 2 of channel 1 is at (1 * 3 + 2) * 2 = 10.
            std::copy(z.begin(), z.end(), out.mutable_data());
            return out;
          },
          [](SharedSosFilter& f, const DoubleArray& z) {
            // The values are handed on as a flat run, so they must be in the order the getter
            // returns.
            const auto lock = lock_releasing_gil(f.mutex);
            f.filter.set_state(span_of(z));
          },
          "The state, shape (channels, n_sections, 2).")
      .def("__repr__", [](const SharedSosFilter& f) {
        return "SosFilter(n_sections=" + std::to_string(f.filter.sections()) +
               ", channels=" + std::to_string(f.filter.channels()) + ")";
      });

  // Pickling and copying: the sections, the channel count and the state.
  auto sos_class = bound_class<SharedSosFilter>(m, "SosFilter");
  sos_class.def(py::pickle(
      [](SharedSosFilter& f) {
        // Held for the whole function, so the pickled state belongs to one moment between blocks.
        const auto lock = lock_releasing_gil(f.mutex);
        const auto sos = f.filter.sos();
        py::array_t<double> sections({static_cast<py::ssize_t>(sos.size()), py::ssize_t{6}});
        if (!sos.empty()) std::memcpy(sections.mutable_data(), sos.data(), sos.size_bytes());
        return make_state(sections, f.filter.channels(), to_array(f.filter.state()));
      },
      [](const py::tuple& t) {
        // The three items must be read in the order make_state wrote them: sections, channel
        // count, state.
        StateReader r(t, "SosFilter", 3);
        const auto sos = r.next<Array<double>>();
        const auto channels = r.next<std::size_t>();
        const auto zi = r.next_doubles();
        try {
          auto f = std::make_unique<SharedSosFilter>(sections_of(sos), channels);
          // No lock is needed, as no other thread can know the new object yet.
          f->filter.set_state(zi);
          return f;
        } catch (const std::invalid_argument& e) {
          r.fail(std::string("is not a filter (") + e.what() + ")");
        }
      }));
  add_copying(sos_class, [](SharedSosFilter& f) {
    // Stays locked until the copy is complete, since both the sections and the state are read from
    // the source.
    const auto lock = lock_releasing_gil(f.mutex);
    const auto sos = f.filter.sos();
    auto copy = std::make_unique<SharedSosFilter>(std::vector<zs::Section>(sos.begin(), sos.end()),
                                                  f.filter.channels());
    // The constructor only provides an object to assign to; this assignment brings over the
    // current state, so the copy continues from the same point and then runs independently.
    copy->filter = f.filter;
    return copy;
  });
}

}  // namespace zelpy
