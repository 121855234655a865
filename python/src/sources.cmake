# Binding sources of the extension zel._zel: one file per subject, each with its init_<subject>
# called from module.cpp.
set(ZEL_PYTHON_BINDING_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/binding_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pickling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/special.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fit_modern.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fit_models.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fit_callable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fit_curve_many.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signal_filtering.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signal_design.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bench_hooks.cpp
)
