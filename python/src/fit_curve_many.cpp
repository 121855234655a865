/// zel.fit.fit_many on the catalog of curve models: the binding _fit_curve_many and
/// CurveManyResult, whose array fields are read-only views of the result's own storage.

#include <pybind11/stl.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "binding_support.hpp"
#include "pickling.hpp"
#include "subjects.hpp"
#include "zel/core/internal/forced_unwind.hpp"
#include "zel/fit/curve_many.hpp"

namespace zelpy {

// Defined in fit_models.cpp and shared with the single-curve fit, so the two signatures must
// change together. It validates the arguments that apply to a whole call; sigma is not among them,
// and the caller sets it on the returned options.
zel::fit::CurveOptions CurveOptionsFrom(const char* fn, std::size_t p, py::handle p0,
                                        bool absolute_sigma, py::handle bounds, py::handle fixed,
                                        const std::string& nan_policy, double xtol, double ftol,
                                        double gtol, int max_iterations, double confidence_level);

namespace {

using zel::fit::CurveManyResult;

// A read-only array over `values` (rows, then the trailing dimensions), kept alive by `owner`.
template <typename T>
py::array View(const std::vector<T>& values, py::handle owner, std::vector<py::ssize_t> shape) {
  // Strides are built from the last dimension outwards, giving row-major layout. For doubles with
  // shape (10, 3, 3) the loop sets 8, then 24, then 72 bytes. The product of the shape must equal
  // the vector's length, as nothing here compares the two.
  std::vector<py::ssize_t> strides(shape.size());
  py::ssize_t step = sizeof(T);
  for (std::size_t d = shape.size(); d-- > 0;) {
    strides[d] = step;
    step *= shape[d];
  }
  // Passing a base object makes pybind11 wrap the vector's memory instead of copying it. The base
  // also holds a reference to the owner, so an array that outlives the caller's last reference to
  // the result still points at live storage.
  py::array a(py::dtype::of<T>(), shape, strides, values.data(), owner);
  // pybind11 marks an array writeable when its base is not itself an array, so the flag is cleared
  // by hand. Otherwise Python code could alter the fit result through the view.
  py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return a;
}

// Gate for the fields that a compact fit leaves out. It hands back the same reference, so a getter
// can check and read in one expression. Without it, View would lay a shape of r.rows over an empty
// vector. AttributeError also makes hasattr() answer False for such a field.
const CurveManyResult& Full(const CurveManyResult& r, const char* field) {
  if (!r.full) {
    throw py::attribute_error(std::string("CurveManyResult: ") + field +
                              " is not kept by a compact fit (compact=True)");
  }
  return r;
}

// The 2-D per-row argument of name `name` (rows x p), or an empty array for None.
std::optional<DoubleArray> PerRow(py::handle obj, std::size_t rows, std::size_t p, const char* fn,
                                  const char* name) {
  // None is kept apart from an array of the wrong shape: it means the caller gave no per-row
  // values, and SpanOrEmpty later turns it into an empty span.
  if (obj.is_none()) return std::nullopt;
  DoubleArray a = as_double_array(obj, fn, name);
  if (a.ndim() != 2 || static_cast<std::size_t>(a.shape(0)) != rows ||
      static_cast<std::size_t>(a.shape(1)) != p) {
    throw py::value_error(std::string(fn) + ": " + name + " must have shape (" +
                          std::to_string(rows) + ", " + std::to_string(p) + ")");
  }
  return a;
}

// The span does not own its data, so the optional passed in must outlive it. The binding keeps
// each one in a named local until the fit has returned.
std::span<const double> SpanOrEmpty(const std::optional<DoubleArray>& a) {
  return a ? span_of(*a) : std::span<const double>{};
}

// x and sigma: (cols,) shared by the rows or Y's shape.
void CheckRowShape(const DoubleArray& a, std::size_t rows, std::size_t cols, const char* fn,
                   const char* name) {
  // With 3 rows and 5 columns, (5,) is shared by the rows and (3, 5) is per row, while (3,) and
  // (5, 3) are refused. Two dimensions are needed for the per-row form even when there is one row.
  const bool shared = a.ndim() == 1 && static_cast<std::size_t>(a.shape(0)) == cols;
  const bool per_row = a.ndim() == 2 && static_cast<std::size_t>(a.shape(0)) == rows &&
                       static_cast<std::size_t>(a.shape(1)) == cols;
  if (!shared && !per_row) {
    // Spells the shape as Python would: "(4,)" for one dimension, with its trailing comma, "(3,
    // 4)" for two and "()" for a scalar.
    std::string got = "(";
    for (py::ssize_t d = 0; d < a.ndim(); ++d)
      got += (d > 0 ? ", " : "") + std::to_string(a.shape(d));
    got += a.ndim() == 1 ? ",)" : ")";
    throw py::value_error(std::string(fn) + ": " + name + " must have shape (" +
                          std::to_string(cols) + ",) or Y's shape (" + std::to_string(rows) + ", " +
                          std::to_string(cols) + "), got " + got);
  }
}

// Dumps the elements as they lie in memory, so the pickled bytes carry this platform's byte order
// and the width of T. FromBytes is the inverse and must be given the same T.
template <typename T>
py::bytes Bytes(const std::vector<T>& v) {
  return py::bytes(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

// The values of a pickled field, which must hold `count` of them.
template <typename T>
std::vector<T> FromBytes(py::handle b, std::size_t count, const char* field) {
  const std::string raw = b.cast<std::string>();
  // The exact length is required before anything is allocated or copied, which is what keeps the
  // memcpy below inside both buffers. For example, 10 rows of 3 doubles must be 240 bytes.
  if (raw.size() != count * sizeof(T)) {
    throw py::value_error(std::string("CurveManyResult: the pickled ") + field + " holds " +
                          std::to_string(raw.size()) + " bytes, not " +
                          std::to_string(count * sizeof(T)));
  }
  // Copied into a real vector of T because the string's buffer promises no alignment for T. The
  // empty case skips memcpy, since data() of an empty vector may be null and memcpy does not
  // accept null even for zero bytes.
  std::vector<T> v(count);
  if (!raw.empty()) std::memcpy(v.data(), raw.data(), raw.size());
  return v;
}

// The position of each entry is the pickle format: FromPickleState reads by index, so a field
// added or moved here must be changed there too, along with its expected sizes of 12, 11 and 8.
// The model travels by name, and the parameter count is left out because it follows from the
// model.
py::tuple PickleState(const CurveManyResult& r) {
  return py::make_tuple(
      std::string(zel::fit::to_string(r.model)), r.rows, r.cols, r.full, r.confidence_level,
      r.absolute_sigma, Bytes(r.parameters), Bytes(r.standard_errors), Bytes(r.chi_square),
      Bytes(r.status),
      py::make_tuple(Bytes(r.covariance), Bytes(r.correlation), Bytes(r.ci_lower),
                     Bytes(r.ci_upper), Bytes(r.initial_chi_square), Bytes(r.reduced_chi_square),
                     Bytes(r.chi_square_pvalue), Bytes(r.r_squared), Bytes(r.adjusted_r_squared),
                     Bytes(r.aic), Bytes(r.bic)),
      py::make_tuple(Bytes(r.points), Bytes(r.free_parameters), Bytes(r.degrees_of_freedom),
                     Bytes(r.iterations), Bytes(r.evaluations), Bytes(r.fixed), r.messages,
                     Bytes(r.residuals)));
}

// Every field's size is checked against rows, cols and the model's parameter count, so that an
// altered pickle cannot make row() read past a field.
CurveManyResult FromPickleState(const py::tuple& t) {
  // Checked first so that the fixed indices below exist. The nested tuples get the same check
  // before they are indexed.
  if (t.size() != 12) throw py::value_error("CurveManyResult: not a pickled CurveManyResult");
  CurveManyResult r;
  r.model = zel::fit::curve_model(t[0].cast<std::string>());
  // The parameter count comes from the model and not from the pickle, so the sizes checked below
  // cannot disagree with what the model expects.
  const std::size_t p = zel::fit::parameter_names(r.model).size();
  r.parameters_per_row = p;
  r.rows = t[1].cast<std::size_t>();
  r.cols = t[2].cast<std::size_t>();
  r.full = t[3].cast<bool>();
  r.confidence_level = t[4].cast<double>();
  r.absolute_sigma = t[5].cast<bool>();
  const std::size_t rows = r.rows;
  // Bounds the products used as sizes below, so that neither rows * p * p nor rows * cols can wrap
  // around. With p = 3 the row limit is 2^40 / 10. The added ones avoid a division by zero, and
  // rows + 1 cannot wrap because a huge rows has already failed the first test.
  if (rows > (std::size_t{1} << 40) / (p * p + 1) || r.cols > (std::size_t{1} << 40) / (rows + 1))
    throw py::value_error("CurveManyResult: the pickled shape is out of range");
  r.parameters = FromBytes<double>(t[6], rows * p, "params");
  r.standard_errors = FromBytes<double>(t[7], rows * p, "stderr");
  r.chi_square = FromBytes<double>(t[8], rows, "chi_square");
  r.status = FromBytes<zel::fit::FitStatus>(t[9], rows, "status");
  // The statuses arrive as raw bytes and could hold a value that names no enumerator. The upper
  // end of the test is cancelled, so an enumerator placed after it would be refused here until the
  // test is changed.
  for (const auto s : r.status)
    if (static_cast<int>(s) < 0 || s > zel::fit::FitStatus::cancelled)
      throw py::value_error("CurveManyResult: a pickled status is out of range");
  // A compact result has 0 entries in each of the remaining fields, so n = 0 makes the size checks
  // insist on empty data. A full one needs a value set for each row.
  const std::size_t n = r.full ? rows : 0;
  const auto a = t[10].cast<py::tuple>();
  const auto b = t[11].cast<py::tuple>();
  if (a.size() != 11 || b.size() != 8)
    throw py::value_error("CurveManyResult: not a pickled CurveManyResult");
  // Matrices are stored one after another, p * p values a row: 10 rows of a 3-parameter model need
  // 90 doubles, or 720 bytes.
  r.covariance = FromBytes<double>(a[0], n * p * p, "covariance");
  r.correlation = FromBytes<double>(a[1], n * p * p, "correlation");
  r.ci_lower = FromBytes<double>(a[2], n * p, "ci_lower");
  r.ci_upper = FromBytes<double>(a[3], n * p, "ci_upper");
  r.initial_chi_square = FromBytes<double>(a[4], n, "initial_chi_square");
  r.reduced_chi_square = FromBytes<double>(a[5], n, "reduced_chi_square");
  r.chi_square_pvalue = FromBytes<double>(a[6], n, "chi_square_pvalue");
  r.r_squared = FromBytes<double>(a[7], n, "r_squared");
  r.adjusted_r_squared = FromBytes<double>(a[8], n, "adjusted_r_squared");
  r.aic = FromBytes<double>(a[9], n, "aic");
  r.bic = FromBytes<double>(a[10], n, "bic");
  // These counts are stored at the width of std::size_t, so a full, non-empty pickle from a
  // platform with another width fails the length check instead of being misread.
  r.points = FromBytes<std::size_t>(b[0], n, "n_points");
  r.free_parameters = FromBytes<std::size_t>(b[1], n, "free_parameters");
  r.degrees_of_freedom = FromBytes<std::size_t>(b[2], n, "dof");
  r.iterations = FromBytes<int>(b[3], n, "iterations");
  r.evaluations = FromBytes<int>(b[4], n, "evaluations");
  r.fixed = FromBytes<std::uint8_t>(b[5], n * p, "fixed");
  r.messages = b[6].cast<std::vector<std::string>>();
  // The messages travel as a list of strings and not as bytes, so FromBytes has not checked their
  // number and it is done here.
  if (r.messages.size() != n) throw py::value_error("CurveManyResult: the pickled message");
  r.residuals = FromBytes<double>(b[7], n * r.cols, "residuals");
  return r;
}

}  // namespace

// Registers the result class and the binding that produces it. Most array getters take the Python
// object itself, not just the C++ reference, because View needs an owner to keep alive. Getters
// that must change the element type or build a list return a fresh object instead.
void init_fit_curve_many(py::module_& m) {
  py::class_<CurveManyResult> cls(
      m, "CurveManyResult",
      "Results of fit_many on a catalog model, one row per curve. Array fields are read-only "
      "views, not copied on access; a compact result (compact=True) keeps params, stderr, "
      "chi_square and the status only.");
  using Getter = py::array (*)(const CurveManyResult&, py::handle);
  struct Field {
    const char* name;
    Getter get;
  };
  // The fields a compact fit keeps, so none of these getters goes through Full. The lambdas
  // capture nothing, which is what lets them convert to the plain function pointer in Field.
  static const Field kFields[] = {
      {"params",
       [](const CurveManyResult& r, py::handle o) {
         return View(r.parameters, o, {py::ssize_t(r.rows), py::ssize_t(r.parameters_per_row)});
       }},
      {"stderr",
       [](const CurveManyResult& r, py::handle o) {
         return View(r.standard_errors, o,
                     {py::ssize_t(r.rows), py::ssize_t(r.parameters_per_row)});
       }},
      {"chi_square", [](const CurveManyResult& r,
                        py::handle o) { return View(r.chi_square, o, {py::ssize_t(r.rows)}); }},
  };
  // The entry is captured by value, since the loop variable is gone by the time Python reads the
  // property.
  for (const Field& f : kFields)
    cls.def_property_readonly(
        f.name, [f](py::object self) { return f.get(self.cast<const CurveManyResult&>(), self); });
  using Member = std::vector<double> CurveManyResult::*;
  struct FullField {
    const char* name;
    Member member;
    int square;  // 0: one value a row, 1: p a row, 2: p x p a row
  };
  // Full-fit fields of doubles, which differ just in their member and their trailing dimensions. A
  // wrong square value would give a view whose shape does not match the stored data.
  static const FullField kFullFields[] = {
      {"covariance", &CurveManyResult::covariance, 2},
      {"correlation", &CurveManyResult::correlation, 2},
      {"ci_lower", &CurveManyResult::ci_lower, 1},
      {"ci_upper", &CurveManyResult::ci_upper, 1},
      {"initial_chi_square", &CurveManyResult::initial_chi_square, 0},
      {"reduced_chi_square", &CurveManyResult::reduced_chi_square, 0},
      {"chi_square_pvalue", &CurveManyResult::chi_square_pvalue, 0},
      {"r_squared", &CurveManyResult::r_squared, 0},
      {"adjusted_r_squared", &CurveManyResult::adjusted_r_squared, 0},
      {"aic", &CurveManyResult::aic, 0},
      {"bic", &CurveManyResult::bic, 0},
  };
  for (const FullField& f : kFullFields)
    cls.def_property_readonly(f.name, [f](py::object self) {
      // The check comes before the view is built, so a compact result raises under the field's own
      // name.
      const auto& r = Full(self.cast<const CurveManyResult&>(), f.name);
      const auto p = static_cast<py::ssize_t>(r.parameters_per_row);
      std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(r.rows)};
      // Each step adds one trailing p. With 10 rows and p = 3, square 0 gives (10,), 1 gives (10,
      // 3) and 2 passes both tests to give (10, 3, 3).
      if (f.square >= 1) shape.push_back(p);
      if (f.square == 2) shape.push_back(p);
      return View(r.*f.member, self, shape);
    });
  cls.def_property_readonly(
         "model",
         [](const CurveManyResult& r) { return std::string(zel::fit::to_string(r.model)); })
      .def_property_readonly("parameter_names",
                             [](const CurveManyResult& r) {
                               py::list names;
                               for (const auto n : zel::fit::parameter_names(r.model))
                                 names.append(std::string(n));
                               return py::tuple(names);
                             })
      .def_property_readonly("compact", [](const CurveManyResult& r) { return !r.full; })
      .def_readonly("confidence_level", &CurveManyResult::confidence_level)
      .def_property_readonly("n_points",
                             [](py::object self) {
                               const auto& r =
                                   Full(self.cast<const CurveManyResult&>(), "n_points");
                               return View(r.points, self, {py::ssize_t(r.rows)});
                             })
      .def_property_readonly("dof",
                             [](py::object self) {
                               const auto& r = Full(self.cast<const CurveManyResult&>(), "dof");
                               return View(r.degrees_of_freedom, self, {py::ssize_t(r.rows)});
                             })
      .def_property_readonly("iterations",
                             [](py::object self) {
                               const auto& r =
                                   Full(self.cast<const CurveManyResult&>(), "iterations");
                               return View(r.iterations, self, {py::ssize_t(r.rows)});
                             })
      .def_property_readonly("evaluations",
                             [](py::object self) {
                               const auto& r =
                                   Full(self.cast<const CurveManyResult&>(), "evaluations");
                               return View(r.evaluations, self, {py::ssize_t(r.rows)});
                             })
      .def_property_readonly("fixed",
                             [](const CurveManyResult& r) {
                               Full(r, "fixed");
                               const auto p = static_cast<py::ssize_t>(r.parameters_per_row);
                               // The flags are stored as bytes while Python is given booleans, so
                               // this is a converted copy and not a view. Writing to it leaves the
                               // result unchanged.
                               py::array_t<bool> out({static_cast<py::ssize_t>(r.rows), p});
                               std::copy(r.fixed.begin(), r.fixed.end(), out.mutable_data());
                               return out;
                             })
      .def_property_readonly("message",
                             [](const CurveManyResult& r) {
                               Full(r, "message");
                               // Converts the strings on each access, so the caller gets a new
                               // list and changing it does not reach the result.
                               return py::list(py::cast(r.messages));
                             })
      .def_property_readonly("status",
                             [](const CurveManyResult& r) {
                               py::list out;
                               for (const auto s : r.status)
                                 out.append(zel::fit::to_string(s));
                               return out;
                             })
      .def_property_readonly(
          "status_code",
          [](const CurveManyResult& r) {
            // Built from the same vector as the status names, so entry i of both describes row i.
            // Like them, it works on a compact result.
            py::array_t<std::int32_t> out(static_cast<py::ssize_t>(r.rows));
            auto* p = out.mutable_data();
            for (const auto s : r.status)
              *p++ = static_cast<std::int32_t>(s);
            return out;
          },
          "Status of each row as an index into zel.fit.FIT_STATUS.")
      .def_property_readonly("converged",
                             [](const CurveManyResult& r) {
                               py::array_t<bool> out(static_cast<py::ssize_t>(r.rows));
                               auto* p = out.mutable_data();
                               for (const auto s : r.status)
                                 *p++ = zel::fit::converged(s);
                               return out;
                             })
      .def(py::pickle(&PickleState, &FromPickleState))
      .def("__len__", [](const CurveManyResult& r) { return r.rows; })
      .def("__getitem__",
           [](const CurveManyResult& r, py::ssize_t i) {
             const auto n = static_cast<py::ssize_t>(r.rows);
             // Python's negative indices count from the end: with 5 rows, -1 becomes 4, while -6
             // becomes -1 and fails the range test. The class defines no __iter__, so a Python for
             // loop relies on this IndexError to stop.
             if (i < 0) i += n;
             if (i < 0 || i >= n) throw py::index_error("CurveManyResult: row index out of range");
             // Comes after the range test, so a bad index raises IndexError even on a compact
             // result, and a valid one raises AttributeError there.
             Full(r, "a row");
             return r.row(static_cast<std::size_t>(i));
           })
      .def("__repr__", [](const CurveManyResult& r) {
        return "CurveManyResult(model='" + std::string(zel::fit::to_string(r.model)) +
               "', rows=" + std::to_string(r.rows) + (r.full ? "" : ", compact=True") + ")";
      });
  add_copying(cls);

  // Checks the Python arguments and turns them into spans and options, runs the fit without the
  // GIL, then returns the result. No argument names are registered, so callers must pass the
  // arguments by position, in this order.
  m.def("_fit_curve_many", [](const std::string& name, py::handle x_obj, py::handle Y_obj,
                              py::handle p0, py::handle p0_rows, py::handle sigma_obj,
                              bool absolute_sigma, py::handle bounds, py::handle lower_rows,
                              py::handle upper_rows, py::handle fixed, py::handle fixed_rows,
                              unsigned threads, bool progress, bool compact, bool refine,
                              double xtol, double ftol, double gtol, int max_iterations,
                              double confidence_level) {
    const char* fn = "fit_many";
    const auto model = zel::fit::curve_model(name);
    const std::size_t p = zel::fit::parameter_names(model).size();
    // Y is converted first because its shape sets the rows and cols that x, sigma and the per-row
    // arguments are checked against.
    DoubleArray Y = as_double_array(Y_obj, fn, "Y");
    if (Y.ndim() != 2) {
      throw py::value_error(std::string(fn) +
                            ": Y must be two-dimensional (curves x points), got " +
                            std::to_string(Y.ndim()) + " dimensions");
    }
    const auto rows = static_cast<std::size_t>(Y.shape(0));
    const auto cols = static_cast<std::size_t>(Y.shape(1));
    DoubleArray x = as_double_array(x_obj, fn, "x");
    CheckRowShape(x, rows, cols, fn, "x");
    // Holds what applies to each row alike; the per-row counterparts go into CurveRowOptions
    // below. There is no nan_policy argument here, so "omit" is fixed.
    zel::fit::CurveOptions o = CurveOptionsFrom(fn, p, p0, absolute_sigma, bounds, fixed, "omit",
                                                xtol, ftol, gtol, max_iterations, confidence_level);
    o.refine = refine;
    // Declared outside the branch because o.sigma is a view of this array and must stay valid
    // until the fit returns.
    std::optional<DoubleArray> sigma;
    if (!sigma_obj.is_none()) {
      sigma = as_double_array(sigma_obj, fn, "sigma");
      CheckRowShape(*sigma, rows, cols, fn, "sigma");
      o.sigma = span_of(*sigma);
    }
    const auto p0r = PerRow(p0_rows, rows, p, fn, "p0");
    const auto lor = PerRow(lower_rows, rows, p, fn, "bounds[0]");
    const auto upr = PerRow(upper_rows, rows, p, fn, "bounds[1]");
    // Stays empty when no per-row flags are given. Otherwise the flag of parameter k in row i sits
    // at i * p + k.
    std::vector<std::uint8_t> held;
    if (!fixed_rows.is_none()) {
      // c_style makes the data contiguous and row-major, so the flat copy below is valid, and
      // forcecast admits other element types. ensure() yields a null handle on failure, so f is
      // tested before its shape is read.
      const auto f =
          py::array_t<bool, py::array::c_style | py::array::forcecast>::ensure(fixed_rows);
      if (!f || f.ndim() != 2 || static_cast<std::size_t>(f.shape(0)) != rows ||
          static_cast<std::size_t>(f.shape(1)) != p) {
        throw py::value_error(std::string(fn) + ": fixed must have shape (" + std::to_string(rows) +
                              ", " + std::to_string(p) + ")");
      }
      held.assign(f.data(), f.data() + rows * p);
    }
    zel::fit::CurveRowOptions per;
    per.p0 = SpanOrEmpty(p0r);
    per.lower = SpanOrEmpty(lor);
    per.upper = SpanOrEmpty(upr);
    per.fixed = held;
    per.full = !compact;
    // None stands for "no bar", and the later uses of the bar test for it. tqdm is imported on
    // request, so fits without progress do not need it installed.
    py::object bar = py::none();
    if (progress) {
      try {
        bar = py::module_::import("tqdm").attr("tqdm")(py::arg("total") = rows,
                                                       py::arg("desc") = "fit_many");
      } catch (const py::error_already_set&) {
        throw py::value_error(std::string(fn) + ": progress=True needs tqdm (python3-tqdm)");
      }
    }
    // Rows already reported to the bar. tqdm's update takes an increment, so counts of 100 and
    // then 250 are sent as 100 and 150.
    std::size_t shown = 0;
    zel::fit::ManyOptions many;
    many.threads = threads;
    // Called on this thread between blocks of rows, at most every 20 ms: the bar and Ctrl-C.
    auto last = std::chrono::steady_clock::now();
    many.progress = [&](std::size_t done, std::size_t total) {
      const auto now = std::chrono::steady_clock::now();
      // The time limit does not apply once done reaches total, so the last call can bring the bar
      // to its end.
      if (done < total && now - last < std::chrono::milliseconds(20)) return true;
      last = now;
      // Tested before the GIL is requested. When it holds, the callback returns without touching
      // any Python object.
      if (gil_closed_to_this_thread()) return true;
      const AcquireGil acquire;
      // The fit runs without the GIL, so Python cannot run its signal handlers meanwhile; this
      // call does. A nonzero result means a handler raised, as Ctrl-C does, and the pending
      // exception is carried out as a C++ one. Cancelling relies on that throw, as each return
      // here is true.
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      // Skips empty updates and keeps the unsigned difference from wrapping when done has not
      // grown.
      if (!bar.is_none() && done > shown) {
        bar.attr("update")(done - shown);
        shown = done;
      }
      return true;
    };
    CurveManyResult result;
    // Tells the handler below whether Python may still be used. The second callback sets it when
    // the thread is being ended.
    bool ending = false;
    try {
      zel::detail::on_thread_end(
          [&] {
            // Scoped to this lambda, so the GIL is held again before the bar is closed or an error
            // is translated, whether the fit returns or throws. Nothing inside the scope may use
            // Python objects, except the progress callback, which takes the GIL itself.
            const ReleaseGilIf release(true);
            zel::fit::fit_many(model, span_of(x), span_of(Y), rows, cols, o, per, many, result);
          },
          [&] {
            // Python is ending the thread, which holds no GIL: its objects are left as they are.
            ending = true;
            (void)bar.release();
            (void)Y.release();
            (void)x.release();
            // release() gives up the pointer without lowering the reference count, which would
            // need the GIL. The destructors that run as the stack unwinds then find nothing to do.
            // The test is needed because sigma is empty when none was passed.
            if (sigma) (void)sigma->release();
          });
    } catch (...) {
      // ending must be tested first: a released bar is a null handle, which does not count as
      // None, so close() would otherwise be called on it without the GIL.
      if (!ending && !bar.is_none()) bar.attr("close")();
      throw;
    }
    if (!bar.is_none()) bar.attr("close")();
    return result;
  });
}

}  // namespace zelpy
