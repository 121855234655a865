/// zel.signal bindings.

#include "binding_support.hpp"
#include "subjects.hpp"

namespace zelpy {

void init_signal(py::module_& m) {
  (void)m;
}

}  // namespace zelpy
