/*
 * Checks and walks a pickled state tuple: the constructor settles length and version, then each
 * read takes the entry at next_ and moves on, so callers must read the fields in the order they
 * were written.
 */
#include "pickling.hpp"

#include "binding_support.hpp"

namespace zelpy {

StateReader::StateReader(const py::tuple& state, const char* cls, std::size_t fields)
    : state_(state), cls_(cls) {
  if (py::len(state_) != fields + 1)
    fail("has " + std::to_string(py::len(state_)) + " entries where " + std::to_string(fields + 1) +
         " were expected");
  long version = 0;
  try {
    version = state_[0].cast<long>();
  } catch (const py::cast_error&) {
    fail("has no version");
  }
  if (version != kStateVersion) {
    fail("is of version " + std::to_string(version) + "; this zel reads version " +
         std::to_string(kStateVersion));
  }
}

py::handle StateReader::advance() {
  if (next_ >= py::len(state_)) fail("is too short");
  // next_ starts at 1, past the version; the returned handle is borrowed, and state_ keeps its
  // object alive.
  return state_[next_++];
}

std::vector<double> StateReader::next_doubles() {
  py::handle h = advance();
  auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(h);
  if (!a || a.ndim() != 1) fail("has a field that is not a 1-D array of numbers");
  return std::vector<double>(a.data(), a.data() + a.size());
}

void StateReader::fail(const std::string& what) const {
  throw py::value_error(std::string(cls_) + ": the pickled state " + what);
}

}  // namespace zelpy
