/*
 * Turns a parameter count known only at run time into a compile-time one, so that a user's virtual
 * model can run through the templated minimiser. fit() rejects unusable input first, then FitUser
 * climbs from one parameter until its template argument equals the model's count. There it wraps
 * the shared model in a DynamicModel, whose members forward to the virtual calls, and hands it to
 * internal::FitCurve.
 */
#include "zel/fit/user_model.hpp"

#include <array>
#include <utility>

#include "zel/fit/internal/curve_driver.hpp"

namespace zel::fit {

namespace {

using internal::Format;

// A UserModel as a model type of P parameters for the minimiser: the Jacobian's rows of the
// chunk are the user's derivative rows (stride kChunk + 1), so nothing is copied.
template <std::size_t P>
struct DynamicModel {
  static constexpr std::size_t kParameters = P;
  static_assert(internal::kChunk == kUserChunk);
  std::shared_ptr<const UserModel> user;

  bool evaluate(const std::array<double, P>& a, const double* x, std::size_t m,
                double* __restrict f, internal::Jacobian<P>& J) const {
    // Derivative k at point i lands at k * 65 + i from J.d[0][0], as kChunk is 64.
    return user->evaluate(a, x, m, f, &J.d[0][0], internal::kChunk + 1);
  }
  bool begin_pass(const std::array<double, P>& a, std::span<const double> x) const {
    return user->begin_pass(a, x);
  }
  bool values_first() const { return user->values_first(); }
  bool begin_values(const std::array<double, P>& a, std::span<const double> x) const {
    return user->begin_values(a, x);
  }
  bool values(const std::array<double, P>& a, const double* x, std::size_t m,
              double* __restrict f) const {
    return user->evaluate(a, x, m, f, nullptr, internal::kChunk + 1);
  }
  bool admits(double x) const { return user->admits(x); }
  std::array<double, P> start(std::span<const double> x, std::span<const double> y) const {
    // Zero-filled, so an entry that start() leaves unwritten begins at 0.
    std::array<double, P> a{};
    user->start(x, y, a);
    return a;
  }
};

template <std::size_t P>
CurveFitResult FitUser(const std::shared_ptr<const UserModel>& model, std::size_t p,
                       std::span<const double> x, std::span<const double> y, const CurveOptions& o,
                       std::string name) {
  // Ends the recursion: without this branch FitUser would instantiate itself for ever larger P.
  // fit() has bounded p, so it is not reached at run time.
  if constexpr (P > kMaxParameters) {
    (void)model, (void)p, (void)x, (void)y, (void)o, (void)name;
    return {};
  } else {
    // For p = 3 this passes through P = 1 and 2 and fits at P = 3.
    if (p != P) return FitUser<P + 1>(model, p, x, y, o, std::move(name));
    std::vector<std::string> names = model->parameter_names();
    // A list of the wrong length is replaced whole by p0, p1, ...; the qualified call bypasses the
    // model's override.
    if (names.size() != P) names = model->UserModel::parameter_names();
    return internal::FitCurve("fit", DynamicModel<P>{model}, std::move(name), std::move(names), x,
                              y, o);
  }
}

}  // namespace

std::vector<std::string> UserModel::parameter_names() const {
  std::vector<std::string> names;
  for (std::size_t k = 0; k < parameters(); ++k)
    names.push_back(Format("p%zu", k));
  return names;
}

CurveFitResult fit(std::shared_ptr<const UserModel> model, std::span<const double> x,
                   std::span<const double> y, const CurveOptions& options, std::string name) {
  if (model == nullptr) internal::InvalidCurve("fit: model must not be null");
  const std::size_t p = model->parameters();
  // A count of 0 would match no P and come back as an empty result instead of an error.
  if (p < 1 || p > kMaxParameters) {
    internal::InvalidCurve(
        Format("fit: the model must have 1 to %zu parameters, got %zu", kMaxParameters, p));
  }
  if (options.p0.empty() && !model->has_start_values()) {
    internal::InvalidCurve("fit: p0 is needed: the model has no automatic start values");
  }
  return FitUser<1>(model, p, x, y, options, std::move(name));
}

}  // namespace zel::fit
