/// zel.fit bindings.

#include "binding_support.hpp"
#include "subjects.hpp"

namespace zelpy {

void init_fit(py::module_& m) {
  (void)m;
}

}  // namespace zelpy
