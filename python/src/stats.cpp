/// zel.stats bindings.

#include "binding_support.hpp"
#include "subjects.hpp"

namespace zelpy {

void init_stats(py::module_& m) {
  (void)m;
}

}  // namespace zelpy
