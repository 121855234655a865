/// zel.fit._fit_callable: a Python callable f(x, *params) as a user model of the catalog's
/// minimiser, for zel.fit.curve_fit and zel.fit.fit(callable, ...).

#include <pybind11/complex.h>
#include <pybind11/stl.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "binding_support.hpp"
#include "subjects.hpp"
#include "zel/fit/user_model.hpp"

namespace zelpy {

zel::fit::CurveOptions CurveOptionsFrom(const char* fn, std::size_t p, py::handle p0,
                                        bool absolute_sigma, py::handle bounds, py::handle fixed,
                                        const std::string& nan_policy, double xtol, double ftol,
                                        double gtol, int max_iterations, double confidence_level);

namespace {

// How the derivatives are taken: the caller's jac, the complex step
// df/da_k = Im f(a + i h e_k) / h (exact to rounding where f is analytic in a and computes with
// complex numbers), or Richardson-extrapolated central differences
// (4 D(h/2) - D(h)) / 3, D(h) = (f(a + h e_k) - f(a - h e_k)) / (2 h), error O(h^4).
enum class Derivatives { analytic, complex_step, central, undecided };

// f(x, *params) over the whole data once per pass (begin_pass), the values and Jacobian kept
// for the chunks that evaluate() then hands out. In grid mode the minimiser's x is the index
// grid 0 .. n-1 of the data, and f receives the caller's xdata object as it is (any shape, or
// None); an x of another array (a prediction) reaches f as a new float64 array. A point past the
// data (index n, the pad of an exact problem) has value 0 and no derivatives, so that it adds
// nothing to any sum. The GIL is held throughout.
class PyModel final : public zel::fit::UserModel {
 public:
  PyModel(py::object f, py::object jac, Derivatives mode, std::size_t p, py::object xdata,
          std::vector<double> grid, std::size_t n, const char* fn)
      : f_(std::move(f)),
        jac_(std::move(jac)),
        mode_(mode),
        p_(p),
        xdata_(std::move(xdata)),
        grid_(std::move(grid)),
        n_(n),
        fn_(fn) {}

  std::size_t parameters() const override { return p_; }
  const std::vector<double>& grid() const { return grid_; }
  long evaluations() const { return calls_; }

  // A trial point costs one call of f; its derivatives (p calls, or one broadcast complex call)
  // are taken only where the trial lowers chi-square.
  bool values_first() const override { return true; }

  bool begin_values(std::span<const double> a, std::span<const double> x) const override {
    const bool onGrid = !grid_.empty() && x.data() == grid_.data();
    const std::size_t m = x.size();
    const std::size_t real = onGrid ? n_ : m;
    py::object xo = onGrid ? xdata_ : py::object(py::array_t<double>(m, x.data()));
    begin_ = nullptr;
    values_.assign(m, 0.0);
    std::vector<double> f0 = Call(xo, a, real);
    if (f0.empty()) return false;
    std::copy(f0.begin(), f0.end(), values_.begin());
    a_.assign(a.begin(), a.end());
    begin_ = x.data();
    derivatives_ = false;
    return true;
  }

  bool begin_pass(std::span<const double> a, std::span<const double> x) const override {
    const bool onGrid = !grid_.empty() && x.data() == grid_.data();
    const std::size_t m = x.size();
    const std::size_t real = onGrid ? n_ : m;  // points f evaluates
    py::object xo = onGrid ? xdata_ : py::object(py::array_t<double>(m, x.data()));
    // The values of begin_values() at the same a and points are kept: only the derivatives.
    const bool known = begin_ == x.data() && values_.size() == m && a.size() == a_.size() &&
                       std::memcmp(a.data(), a_.data(), a.size() * sizeof(double)) == 0;
    begin_ = nullptr;
    jacobian_.assign(m * p_, 0.0);
    std::vector<double> f0;
    if (known) {
      f0.assign(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(real));
    } else {
      values_.assign(m, 0.0);
      f0 = Call(xo, a, real);
      if (f0.empty()) return false;
      std::copy(f0.begin(), f0.end(), values_.begin());
    }
    if (mode_ == Derivatives::undecided) mode_ = TryComplexStep(xo, a, real, f0);
    if (mode_ == Derivatives::analytic) {
      if (!Analytic(xo, a, real)) return false;
    } else if (mode_ == Derivatives::complex_step) {
      if (!ComplexStep(xo, a, real, f0)) return false;
    } else if (!Central(xo, a, real)) {
      return false;
    }
    a_.assign(a.begin(), a.end());
    begin_ = x.data();
    derivatives_ = true;
    return true;
  }

  bool evaluate(std::span<const double> a, const double* x, std::size_t m, double* f, double* jac,
                std::size_t stride) const override {
    if (begin_ == nullptr || a.size() != a_.size() ||
        std::memcmp(a.data(), a_.data(), a.size() * sizeof(double)) != 0)
      return false;
    const auto offset = static_cast<std::size_t>(x - begin_);
    if (offset + m > values_.size()) return false;
    std::copy(values_.begin() + static_cast<std::ptrdiff_t>(offset),
              values_.begin() + static_cast<std::ptrdiff_t>(offset + m), f);
    if (jac == nullptr) return true;
    if (!derivatives_) return false;
    const std::size_t total = values_.size();
    for (std::size_t k = 0; k < p_; ++k)
      for (std::size_t i = 0; i < m; ++i)
        jac[k * stride + i] = jacobian_[k * total + offset + i];
    return true;
  }

 private:
  py::tuple Args(const py::object& xo, std::span<const double> a) const {
    py::tuple args(a.size() + 1);
    args[0] = xo;
    for (std::size_t k = 0; k < a.size(); ++k)
      args[k + 1] = py::float_(a[k]);
    return args;
  }

  // f at a as n float64 values (a scalar result broadcast); empty where a value is not finite.
  // A result of another size is an error that says so.
  std::vector<double> Call(const py::object& xo, std::span<const double> a, std::size_t n) const {
    ++calls_;
    py::object out = f_(*Args(xo, a));
    return Values(out, n, "f");
  }

  std::vector<double> Values(const py::object& out, std::size_t n, const char* what) const {
    DoubleArray v = as_double_array(out, fn_, what);
    std::vector<double> r;
    if (static_cast<std::size_t>(v.size()) == n) {
      r.assign(v.data(), v.data() + n);
    } else if (v.size() == 1) {
      r.assign(n, v.data()[0]);
    } else {
      throw py::value_error(std::string(fn_) + ": " + what + " returned " +
                            std::to_string(v.size()) + " values where the data have " +
                            std::to_string(n));
    }
    for (double value : r)
      if (!std::isfinite(value)) return {};
    return r;
  }

  bool Analytic(const py::object& xo, std::span<const double> a, std::size_t n) const {
    DoubleArray J = as_double_array(jac_(*Args(xo, a)), fn_, "jac");
    const bool shaped = (J.ndim() == 2 && static_cast<std::size_t>(J.shape(0)) == n &&
                         static_cast<std::size_t>(J.shape(1)) == p_) ||
                        (J.ndim() == 1 && n == 1 && static_cast<std::size_t>(J.shape(0)) == p_);
    if (!shaped) {
      throw py::value_error(std::string(fn_) + ": jac must return an array of shape (" +
                            std::to_string(n) + ", " + std::to_string(p_) + ")");
    }
    const std::size_t total = values_.size();
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t k = 0; k < p_; ++k) {
        const double v = J.data()[i * p_ + k];
        if (!std::isfinite(v)) return false;
        jacobian_[k * total + i] = v;
      }
    return true;
  }

  static double ComplexStepSize(double a) { return 1e-20 * (a != 0 ? std::fabs(a) : 1.0); }

  // All p complex steps in one call where f broadcasts: parameter j is passed as a column of p
  // complex values, a_j + i h_j in row j and a_j elsewhere, so that row k of f's (p, n) result
  // is f(a + i h_k e_k). Kept only where every row's real part is f(a) (a callable that mixes
  // its rows, or does not broadcast, fails that); false otherwise, with nothing written.
  bool BroadcastStep(const py::object& xo, std::span<const double> a, std::size_t n,
                     const std::vector<double>& f0) const {
    py::tuple args(p_ + 1);
    args[0] = xo;
    for (std::size_t j = 0; j < p_; ++j) {
      py::array_t<std::complex<double>> column({static_cast<py::ssize_t>(p_), py::ssize_t{1}});
      auto* c = column.mutable_data();
      for (std::size_t k = 0; k < p_; ++k)
        c[k] = std::complex<double>(a[j], k == j ? ComplexStepSize(a[j]) : 0.0);
      args[j + 1] = column;
    }
    ++calls_;
    py::object result;
    try {
      result = f_(*args);
    } catch (const py::error_already_set&) {
      return false;
    }
    py::array out = py::array::ensure(result);
    if (!out || out.dtype().kind() != 'c' || out.ndim() != 2 ||
        static_cast<std::size_t>(out.shape(0)) != p_ || static_cast<std::size_t>(out.shape(1)) != n)
      return false;
    auto c = py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>(out);
    const std::size_t total = values_.size();
    std::vector<double> d(p_ * n);
    for (std::size_t k = 0; k < p_; ++k)
      for (std::size_t i = 0; i < n; ++i) {
        const std::complex<double> v = c.data()[k * n + i];
        if (!(std::fabs(v.real() - f0[i]) <= 1e-10 * (std::fabs(f0[i]) + 1e-300))) return false;
        d[k * n + i] = v.imag() / ComplexStepSize(a[k]);
      }
    for (std::size_t k = 0; k < p_; ++k)
      for (std::size_t i = 0; i < n; ++i)
        jacobian_[k * total + i] = d[k * n + i];
    return true;
  }

  // Im f(a + i h e_k) / h for every k into the Jacobian; false where a value is not finite.
  // Throws what f raises; returns false too for a result that is not complex.
  bool ComplexStep(const py::object& xo, std::span<const double> a, std::size_t n,
                   const std::vector<double>& f0, bool probing = false) const {
    const std::size_t total = values_.size();
    if (broadcast_) {
      if (BroadcastStep(xo, a, n, f0)) {
        bool finite = true;
        for (std::size_t k = 0; k < p_; ++k)
          for (std::size_t i = 0; i < n; ++i)
            finite &= std::isfinite(jacobian_[k * total + i]);
        return finite;
      }
      broadcast_ = false;  // one call per parameter from here on
    }
    for (std::size_t k = 0; k < p_; ++k) {
      py::tuple args = Args(xo, a);
      const double h = ComplexStepSize(a[k]);
      args[k + 1] = py::cast(std::complex<double>(a[k], h));
      ++calls_;
      py::array out = py::array::ensure(f_(*args));
      if (!out || out.dtype().kind() != 'c') {
        if (probing) return false;
        throw py::value_error(std::string(fn_) + ": f stopped returning complex values");
      }
      auto c = py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>(out);
      const auto size = static_cast<std::size_t>(c.size());
      if (size != n && size != 1) return false;
      for (std::size_t i = 0; i < n; ++i) {
        const std::complex<double> v = c.data()[size == 1 ? 0 : i];
        // The real part is f(a) to rounding where f computes honestly with complex numbers.
        if (probing && !(std::fabs(v.real() - f0[i]) <= 1e-10 * (std::fabs(f0[i]) + 1e-300)))
          return false;
        const double d = v.imag() / h;
        if (!std::isfinite(d)) return false;
        jacobian_[k * total + i] = d;
      }
    }
    return true;
  }

  // On the first pass: the complex step where f takes complex parameters and gives their
  // values, else central differences.
  Derivatives TryComplexStep(const py::object& xo, std::span<const double> a, std::size_t n,
                             const std::vector<double>& f0) const {
    try {
      if (ComplexStep(xo, a, n, f0, true)) return Derivatives::complex_step;
    } catch (const py::error_already_set&) {
    } catch (const py::value_error&) {
    }
    return Derivatives::central;
  }

  bool Central(const py::object& xo, std::span<const double> a, std::size_t n) const {
    const std::size_t total = values_.size();
    std::vector<double> b(a.begin(), a.end());
    for (std::size_t k = 0; k < p_; ++k) {
      const double h = 7.4e-4 * (a[k] != 0 ? std::fabs(a[k]) : 1.0);
      std::vector<double> f[4];
      const double steps[4] = {h, -h, h / 2, -h / 2};
      for (int s = 0; s < 4; ++s) {
        b[k] = a[k] + steps[s];
        f[s] = Call(xo, b, n);
        if (f[s].empty()) return false;
      }
      b[k] = a[k];
      for (std::size_t i = 0; i < n; ++i) {
        const double d1 = (f[0][i] - f[1][i]) / (2 * h);
        const double d2 = (f[2][i] - f[3][i]) / h;
        jacobian_[k * total + i] = (4 * d2 - d1) / 3;
      }
    }
    return true;
  }

  py::object f_;
  py::object jac_;
  mutable Derivatives mode_;
  mutable bool broadcast_ = true;
  std::size_t p_;
  py::object xdata_;
  std::vector<double> grid_;
  std::size_t n_;
  const char* fn_;
  mutable std::vector<double> values_;
  mutable std::vector<double> jacobian_;  // parameter-major, values_.size() per parameter
  mutable std::vector<double> a_;
  mutable const double* begin_ = nullptr;
  mutable bool derivatives_ = false;  // jacobian_ holds the derivatives at a_
  mutable long calls_ = 0;
};

Derivatives ParseDerivatives(py::handle jac, const char* fn) {
  if (jac.is_none()) return Derivatives::undecided;
  if (py::isinstance<py::str>(jac)) {
    const auto s = jac.cast<std::string>();
    if (s == "cs") return Derivatives::complex_step;
    if (s == "2-point" || s == "3-point") return Derivatives::central;
    throw py::value_error(std::string(fn) +
                          ": jac must be a callable, '2-point', '3-point', 'cs' "
                          "or None, got '" +
                          s + "'");
  }
  if (!PyCallable_Check(jac.ptr()))
    throw py::type_error(std::string(fn) + ": jac must be callable or a scheme name");
  return Derivatives::analytic;
}

}  // namespace

void init_fit_callable(py::module_& m) {
  // The fit of the callable f to y (n values, float64, finite): xdata is passed to f as it is
  // (grid mode) unless x_values is given, the 1-D x of the points. pad: the problem is exact
  // (n == parameters), a point of zero residual is added. Returns (CurveFitResult, calls of f).
  m.def("_fit_callable",
        [](const char* fn, py::object f, py::object xdata, py::handle x_values, py::handle y_obj,
           std::size_t p, py::handle p0, py::handle sigma_obj, bool absolute_sigma,
           py::handle bounds, py::handle fixed, py::object jac, const std::string& nan_policy,
           double xtol, double ftol, double gtol, int max_iterations, double confidence_level,
           bool pad, const std::string& name) {
          DoubleArray y = as_vector(y_obj, fn, "ydata");
          const auto n = static_cast<std::size_t>(y.size());
          const Derivatives mode = ParseDerivatives(jac, fn);
          zel::fit::CurveOptions o =
              CurveOptionsFrom(fn, p, p0, absolute_sigma, bounds, fixed, nan_policy, xtol, ftol,
                               gtol, max_iterations, confidence_level);
          std::vector<double> ys(y.data(), y.data() + n);
          std::optional<DoubleArray> sigma;
          std::vector<double> ss;
          if (!sigma_obj.is_none()) {
            sigma = as_vector(sigma_obj, fn, "sigma");
            ss.assign(sigma->data(), sigma->data() + sigma->size());
          }
          std::vector<double> grid;
          std::vector<double> xs;
          if (x_values.is_none()) {
            for (std::size_t i = 0; i < n + (pad ? 1 : 0); ++i)
              grid.push_back(static_cast<double>(i));
          } else {
            DoubleArray xv = as_vector(x_values, fn, "x");
            xs.assign(xv.data(), xv.data() + xv.size());
          }
          if (pad) {
            ys.push_back(0.0);
            if (!ss.empty()) ss.push_back(1.0);
          }
          o.sigma = ss;
          auto model = std::make_shared<PyModel>(
              f, mode == Derivatives::analytic ? jac : py::none(), mode, p, xdata, grid, n, fn);
          const std::vector<double>& xr = x_values.is_none() ? model->grid() : xs;
          zel::fit::CurveFitResult r = zel::fit::fit(model, xr, ys, o, name);
          if (pad) r.residuals.pop_back();
          return py::make_tuple(std::move(r), model->evaluations());
        });
}

}  // namespace zelpy
