// Second-order notch and peak filters and comb filters, from their closed forms.

#include <cmath>
#include <string>

#include "zel/signal/design.hpp"
#include "zel/signal/internal/design_support.hpp"

namespace zel::signal {

namespace {

using detail::fail;
using detail::kPi;
using detail::number;

void check_q_fs(const char* name, double Q, double fs) {
  if (!(Q > 0.0 && std::isfinite(Q))) fail(name, "Q must be positive and finite, got " + number(Q));
  if (!(fs > 0.0 && std::isfinite(fs)))
    fail(name, "fs must be positive and finite, got " + number(fs));
}

Ba checked(const char* name, Ba ba) {
  for (const auto* c : {&ba.b, &ba.a})
    for (const double v : *c)
      if (!std::isfinite(v))
        detail::unrepresentable(name, "the coefficients are not finite in double precision");
  return ba;
}

// w = 2 w0 / fs in [0, 1], bandwidth bw = w / Q (both times pi), gb = 1/sqrt(2) (-3 dB);
// beta = tan(bw / 2) times sqrt(1 - gb^2) / gb (notch) or gb / sqrt(1 - gb^2) (peak),
// g = 1 / (1 + beta); b = g [1, -2 cos w, 1] (notch) or (1 - g) [1, 0, -1] (peak),
// a = [1, -2 g cos w, 2 g - 1].
Ba notch_or_peak(const char* name, bool notch, double w0, double Q, double fs) {
  check_q_fs(name, Q, fs);
  const double w = 2.0 * w0 / fs;
  if (!(w >= 0.0 && w <= 1.0))
    fail(name, "w0 must be in [0, fs/2] = [0, " + number(fs / 2.0) + "], got " + number(w0));
  const double bw = w / Q * kPi;
  const double wr = w * kPi;
  const double gb = 1.0 / std::sqrt(2.0);
  const double beta = notch ? (std::sqrt(1.0 - gb * gb) / gb) * std::tan(bw / 2.0)
                            : (gb / std::sqrt(1.0 - gb * gb)) * std::tan(bw / 2.0);
  const double gain = 1.0 / (1.0 + beta);
  Ba ba;
  if (notch) {
    ba.b = {gain * 1.0, gain * (-2.0 * std::cos(wr)), gain * 1.0};
  } else {
    ba.b = {(1.0 - gain) * 1.0, (1.0 - gain) * 0.0, (1.0 - gain) * -1.0};
  }
  ba.a = {1.0, -2.0 * gain * std::cos(wr), 2.0 * gain - 1.0};
  return checked(name, std::move(ba));
}

}  // namespace

Ba iirnotch(double w0, double Q, double fs) {
  return notch_or_peak("iirnotch", true, w0, Q, fs);
}

Ba iirpeak(double w0, double Q, double fs) {
  return notch_or_peak("iirpeak", false, w0, Q, fs);
}

// N = round(fs / w0) teeth; w = 2 pi w0 / fs, bandwidth w / Q; with (G0, G) = (1, 0) for a notch
// and (0, 1) for a peak and GB = 1/sqrt(2): beta = sqrt((GB^2 - G0^2) / (G^2 - GB^2))
// tan(N w / (4 Q)), ax = (1 - beta) / (1 + beta), bx = (G0 + G beta) / (1 + beta),
// cx = (G0 - G beta) / (1 + beta); b = bx - / + cx z^-N, a = 1 - / + ax z^-N (minus for a notch
// comb that stops dc and for a peak comb that passes it).
Ba iircomb(double w0, double Q, CombType ftype, double fs, bool pass_zero) {
  const char* name = "iircomb";
  check_q_fs(name, Q, fs);
  if (!(w0 > 0.0 && w0 < fs / 2.0))
    fail(name, "w0 must be in (0, fs/2) = (0, " + number(fs / 2.0) + "), got " + number(w0));
  const double ratio = fs / w0;
  if (!(ratio <= static_cast<double>(kMaxCombOrder)))
    fail(name, "fs / w0 must be at most " + number(static_cast<long long>(kMaxCombOrder)) +
                   ", got " + number(ratio));
  const int N = static_cast<int>(std::nearbyint(ratio));
  if (std::fabs(w0 - fs / N) / fs > 1e-14)
    fail(name, "fs must be divisible by w0, got fs=" + number(fs) + ", w0=" + number(w0));
  const double w = (2.0 * kPi * w0) / fs;
  const double wDelta = w / Q;
  const bool notch = ftype == CombType::notch;
  const double G0 = notch ? 1.0 : 0.0;
  const double G = notch ? 0.0 : 1.0;
  const double GB = 1.0 / std::sqrt(2.0);
  const double beta =
      std::sqrt((GB * GB - G0 * G0) / (G * G - GB * GB)) * std::tan(N * wDelta / 4.0);
  const double ax = (1.0 - beta) / (1.0 + beta);
  const double bx = (G0 + G * beta) / (1.0 + beta);
  const double cx = (G0 - G * beta) / (1.0 + beta);
  const bool negative = (!notch && pass_zero) || (notch && !pass_zero);
  Ba ba;
  ba.b.assign(static_cast<std::size_t>(N) + 1, 0.0);
  ba.a.assign(static_cast<std::size_t>(N) + 1, 0.0);
  ba.b[0] = bx;
  ba.b[static_cast<std::size_t>(N)] = negative ? -cx : cx;
  ba.a[0] = 1.0;
  ba.a[static_cast<std::size_t>(N)] = negative ? -ax : ax;
  return checked(name, std::move(ba));
}

}  // namespace zel::signal
