#pragma once
/// Pickling and copying of the bound classes. A state is a tuple headed by the format version,
/// then the object's fields; numbers travel as Python floats and ints (exact bits), arrays as
/// NumPy arrays (out of band under pickle protocol 5). __setstate__ checks every field before
/// building the object, so a damaged state raises TypeError or ValueError, never an object
/// whose methods would read out of bounds.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace zelpy {

namespace py = pybind11;

/// Version of every state tuple; a state of another version is refused.
inline constexpr long kStateVersion = 1;

/// Reads a state tuple: checks its version and its field count, names the class otherwise.
class StateReader {
 public:
  StateReader(const py::tuple& state, const char* cls, std::size_t fields);

  /// The next field as T (double, bool, int, std::size_t, std::string ...).
  template <typename T>
  T next() {
    py::handle h = advance();
    try {
      return h.cast<T>();
    } catch (const py::cast_error&) {
      fail("has a field of the wrong type");
    }
  }
  /// The next field as an enumerator with a value in [0, last].
  template <typename E>
  E next_enum(E last) {
    const long v = next<long>();
    if (v < 0 || v > static_cast<long>(last)) fail("has an enumerator out of range");
    return static_cast<E>(v);
  }
  /// The next field as exactly N doubles.
  template <std::size_t N>
  std::array<double, N> next_array() {
    const std::vector<double> v = next_doubles();
    if (v.size() != N) fail("has an array of the wrong length");
    std::array<double, N> a{};
    std::copy(v.begin(), v.end(), a.begin());
    return a;
  }
  /// The next field as a 1-D array of doubles of any length.
  std::vector<double> next_doubles();
  /// The next field as a 1-D NumPy array of T (converted to T's dtype where it has another).
  template <typename T>
  py::array_t<T, py::array::c_style | py::array::forcecast> next_array_of() {
    py::handle h = advance();
    if (!py::isinstance<py::array>(h)) fail("has a field that is not an array");
    auto a = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(h);
    if (!a || a.ndim() != 1) fail("has an array that is not 1-D");
    return a;
  }
  /// Raises ValueError "<cls>: the pickled state <what>".
  [[noreturn]] void fail(const std::string& what) const;

 private:
  py::handle advance();
  py::tuple state_;
  const char* cls_;
  std::size_t next_ = 1;
};

/// A state tuple: the version, then `fields`.
template <typename... Fields>
py::tuple make_state(Fields&&... fields) {
  return py::make_tuple(kStateVersion, std::forward<Fields>(fields)...);
}

/// Doubles as a tuple of Python floats (for the short fixed-length fields).
template <std::size_t N>
py::tuple floats(const std::array<double, N>& a) {
  py::tuple t(N);
  for (std::size_t i = 0; i < N; ++i)
    t[i] = py::float_(a[i]);
  return t;
}

/// __copy__ and __deepcopy__ through `copy` (a callable T(const T&)), and a __reduce_ex__ that
/// rebuilds the object with copyreg.__newobj__ and __setstate__ under every pickle protocol
/// (0 and 1 included). The class must already have __getstate__ and __setstate__.
template <typename Class, typename Copy>
void add_copying(Class& cls, Copy copy) {
  using T = typename Class::type;
  cls.def("__copy__", [copy](T& self) { return copy(self); });
  cls.def(
      "__deepcopy__", [copy](T& self, py::handle) { return copy(self); }, py::arg("memo"));
  cls.def(
      "__reduce_ex__",
      [](py::handle self, int) {
        return py::make_tuple(py::module_::import("copyreg").attr("__newobj__"),
                              py::make_tuple(py::type::of(self)), self.attr("__getstate__")());
      },
      py::arg("protocol"));
}

/// add_copying through T's copy constructor.
template <typename Class>
void add_copying(Class& cls) {
  using T = typename Class::type;
  add_copying(cls, [](const T& self) { return T(self); });
}

}  // namespace zelpy

namespace zelpy {

/// The bound class `name` of `m`, to add methods to after its definition.
template <typename T>
py::class_<T> bound_class(const py::module_& m, const char* name) {
  return py::reinterpret_borrow<py::class_<T>>(m.attr(name));
}

}  // namespace zelpy
