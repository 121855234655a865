/*
 * Designs a recursive filter from a family, a band shape and corner frequencies, then runs it over
 * blocks of samples. The three set-up methods turn hertz into fractions of the sample rate and
 * hand over to Design, which looks up the family, calls the core designer and loads the
 * coefficients into filter_. Both Apply overloads run that one filter_, so they share its history.
 * Design sets configured_ last; until then Apply throws and Reset does nothing.
 */
#include "zel/api/c_mk_filter_net.hpp"

#include <stdexcept>
#include <string>

#include "zel/api/platform.hpp"
#include "zel/filter/design.hpp"

namespace Qor::ZelLib {
namespace zf = zel::filter;

CMkFilterNet::FamilyCode CMkFilterNet::ConvertFilterType(EnFilterTypeNet ft) {
  struct Entry {
    EnFilterTypeNet type;
    FamilyCode family;
  };
  static constexpr Entry kFamilies[] = {
      {EnFilterTypeNet::Bessel, {zf::kBessel, "Be"}},
      {EnFilterTypeNet::Butterworth, {zf::kButterworth, "Bu"}},
      {EnFilterTypeNet::Chebyshev, {zf::kChebyshev, "Ch"}},
      {EnFilterTypeNet::Resonator, {zf::kResonator, "Re"}},
  };
  for (const Entry& e : kFamilies) {
    if (e.type == ft) return e.family;
  }
  System::Diagnostics::Debug::Assert(false, "CMkFilterNet: unknown EnFilterTypeNet value");
  return {0u, ""};
}

void CMkFilterNet::Design(EnFilterTypeNet ft, unsigned pass_flag, const char* pass_code,
                          const char* method, int order, double value, double alpha1,
                          double alpha2) {
  const FamilyCode family = ConvertFilterType(ft);
  // Left uninitialised and sized for the largest design, so only the first outcome.count entries
  // may be read.
  double xcoeffs[zf::kMaxDesignCoefficients];
  double ycoeffs[zf::kMaxDesignCoefficients];
  const zf::DesignOutcome outcome = zf::design({family.flag, pass_flag, family.code, pass_code},
                                               value, order, alpha1, alpha2, xcoeffs, ycoeffs);
  // If the assertion handler returns, control still reaches assign and the pass-through replaces
  // the earlier design; if it throws, filter_ has not been touched yet.
  if (!outcome.designed) {
    System::Diagnostics::Trace::Assert(
        false, std::string("CMkFilterNet::") + method + ": EnFilterTypeNet value " +
                   std::to_string(static_cast<std::int32_t>(ft)) +
                   " gives no design; the filter passes its input unchanged");
  }
  // M = count - 1. The assignment is all or nothing, so a throw leaves the object as it was.
  const auto n = static_cast<std::size_t>(outcome.count);
  filter_.assign(xcoeffs, ycoeffs, n);
  // Set only after assign succeeds, so a throw during the first set-up leaves Apply still refusing
  // to run.
  configured_ = true;
}

void CMkFilterNet::SetHighPass(EnFilterTypeNet ft, int order, double ripple_dB,
                               double cornerFrequency, int sampleRate) {
  // A 100 Hz corner at 1000 samples per second becomes 0.1; the trailing 0.0 fills the second
  // corner, which only band shapes with two corners read.
  Design(ft, zf::kHighPass, "Hp", "SetHighPass", order, ripple_dB,
         cornerFrequency / static_cast<double>(sampleRate), 0.0);
}

void CMkFilterNet::SetLowPass(EnFilterTypeNet ft, int order, double ripple_dB,
                              double cornerFrequency, int sampleRate) {
  Design(ft, zf::kLowPass, "Lp", "SetLowPass", order, ripple_dB,
         cornerFrequency / static_cast<double>(sampleRate), 0.0);
}

void CMkFilterNet::SetBandstop(EnFilterTypeNet ft, int order, double ripple_dB,
                               double cornerFrequency1, double cornerFrequency2, int sampleRate) {
  const double rate = static_cast<double>(sampleRate);
  Design(ft, zf::kBandStop, "Bs", "SetBandstop", order, ripple_dB, cornerFrequency1 / rate,
         cornerFrequency2 / rate);
}

void CMkFilterNet::Reset() {
  if (configured_) filter_.clear();
}

std::vector<std::int32_t> CMkFilterNet::Apply(const std::vector<std::int32_t>& data) {
  if (!configured_) throw std::logic_error("CMkFilterNet::Apply: no filter has been set up");
  return filter_.apply(data);
}

std::vector<double> CMkFilterNet::Apply(const std::vector<double>& data) {
  if (!configured_) throw std::logic_error("CMkFilterNet::Apply: no filter has been set up");
  return filter_.apply(data);
}

}  // namespace Qor::ZelLib
