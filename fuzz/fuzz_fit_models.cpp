// The catalog of curve models and user models (dual numbers) on decoded data, weights, start
// values, bounds and held masks. Besides "no crash": only the documented exceptions, parameters
// inside their bounds, held ones unmoved, a chi-square no larger than the start's, standard
// errors finite unless the status says why, and predictions that are the fit's own values.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_input.hpp"
#include "zel/fit/autodiff.hpp"
#include "zel/fit/curve_models.hpp"

using zel::fit::CurveFitResult;
using zel::fit::CurveOptions;
using zel::fit::FitStatus;
using zel_fuzz::DocumentedModern;
using zel_fuzz::Fail;

namespace {

// Each input is decoded into data and CurveOptions, then fitted with a catalog model or, for one
// first byte in eight, with the user model Decay. The fit runs inside DocumentedModern, so an
// undocumented exception escapes to the fuzzer, while a returned result goes to Check, which calls
// Fail on a broken property. The order of the reads gives the bytes their meaning: moving or
// adding one changes what saved inputs decode to.
struct Decay {
  template <class T>
  T operator()(const std::array<T, 3>& b, double x) const {
    using std::exp;
    // Left unqualified so that argument-dependent lookup can find the exp of a dual type, while
    // double uses std::exp.
    return b[0] + b[1] * exp(-b[2] * x);
  }
};

void Check(const CurveFitResult& r, const CurveOptions& o, std::span<const double> x,
           std::span<const double> y) {
  const std::size_t p = r.parameters.size();
  for (std::size_t k = 0; k < p; ++k) {
    if (!std::isfinite(r.parameters[k])) Fail("non-finite parameter");
    if (!o.lower.empty() && r.parameters[k] < o.lower[k]) Fail("parameter below its bound");
    if (!o.upper.empty() && r.parameters[k] > o.upper[k]) Fail("parameter above its bound");
    // Compared as bytes, since == would let 0.0 turn into -0.0. Without p0 the held value is not
    // known here, so the check is skipped.
    if (!o.fixed.empty() && o.fixed[k] && !o.p0.empty() &&
        std::memcmp(&r.parameters[k], &o.p0[k], sizeof(double)) != 0)
      Fail("held parameter moved");
  }
  // Written as a negation so that NaN fails too.
  if (!(r.chi_square >= 0) || !std::isfinite(r.chi_square)) Fail("chi-square not finite");
  // The slack is relative: a start of 100 allows about 1e-10 more, a start of 0 allows nothing.
  if (r.chi_square > r.initial_chi_square * (1 + 1e-12)) Fail("chi-square above the start's");
  if (r.status != FitStatus::singular_curvature)
    for (double se : r.standard_errors)
      if (!std::isfinite(se) || se < 0) Fail("standard error not finite without a reason");
  if (r.residuals.size() != r.points) Fail("residual count");
  // Without omitted points the residuals are y - predict(x) to the bit.
  if (r.points == x.size() && zel::fit::converged(r.status) &&
      r.status != FitStatus::singular_curvature) {
    zel::fit::Prediction pr;
    if (DocumentedModern([&] { pr = r.predict(x); })) {
      for (std::size_t i = 0; i < x.size(); ++i) {
        const double d = y[i] - pr.y[i];
        if (std::memcmp(&d, &r.residuals[i], sizeof d) != 0) Fail("prediction is not the fit's");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zel_fuzz::FuzzInput in(data, size);
  const auto models = zel::fit::curve_models();
  const bool user = (in.Byte() & 7) == 0;
  // Drawn even when the user model is chosen, so the later bytes keep their positions.
  const auto model =
      models[static_cast<std::size_t>(in.Int(0, static_cast<std::int64_t>(models.size()) - 1))];
  const std::size_t p = user ? 3 : zel::fit::parameter_names(model).size();
  const std::size_t n = static_cast<std::size_t>(in.Int(0, 30));
  std::vector<double> x, y, sigma;
  const bool smooth = in.Bool();
  for (std::size_t i = 0; i < n; ++i) {
    const double xi = smooth ? 0.25 + 0.5 * static_cast<double>(i) : in.Double();
    x.push_back(xi);
    // The smooth points scatter by up to 0.1 around a curve of Decay's own form, with b = {1, 2,
    // 0.3}.
    y.push_back(smooth && in.Bool() ? 1 + 2 * std::exp(-0.3 * xi) + in.Finite(-0.1, 0.1)
                                    : in.Double());
  }
  CurveOptions o;
  if (in.Bool()) {
    for (std::size_t i = 0; i < n; ++i)
      sigma.push_back(in.Bool() ? in.Finite(0.01, 10) : in.Double());
    o.sigma = sigma;
  }
  o.absolute_sigma = in.Bool();
  // The loop condition reads a byte on every pass. With p = 3, a zero byte at k = 3 admits a
  // fourth start value, so the fit also meets a p0 of the wrong length.
  if (user || in.Bool())
    for (std::size_t k = 0; k < p + (in.Byte() == 0 ? 1 : 0); ++k)
      o.p0.push_back(in.Bool() ? in.Finite(-5, 5) : in.Double());
  if (in.Bool())
    for (std::size_t k = 0; k < p; ++k)
      o.fixed.push_back((in.Byte() & 7) == 0);
  // Each side is drawn on its own, so a lower bound may exceed its upper one or be NaN.
  if (in.Bool()) {
    for (std::size_t k = 0; k < p; ++k) {
      o.lower.push_back((in.Byte() & 3) == 0 ? in.Double() : -INFINITY);
      o.upper.push_back((in.Byte() & 3) == 0 ? in.Double() : INFINITY);
    }
  }
  o.max_iterations = in.Int32(1, 200);
  o.refine = in.Bool();
  if (in.Bool()) o.nan_policy = zel::fit::NanPolicy::omit;
  CurveFitResult r;
  const bool ok = DocumentedModern([&] {
    r = user ? zel::fit::fit(zel::fit::autodiff_model<3>(Decay{}), x, y, o)
             : zel::fit::fit(model, x, y, o);
  });
  // r holds a result only if the fit returned. The value of effective_x is discarded; only the
  // kind of exception it throws matters.
  if (ok) {
    Check(r, o, x, y);
    (void)DocumentedModern([&] { (void)r.effective_x(in.Finite(0.01, 0.99)); });
  }
  return 0;
}
