// Recorded bits of the Levenberg-Marquardt step, over whole sequences of steps, and of the
// sigmoid curve fit through its core and public entry points. Every output is hashed: the
// parameters, the whole covariance and curvature buffers (scratch contents and the state left
// by an exception included), chi-square, lambda and the exception texts; all NaNs count as one.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "zel/api/zel_fit_net.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/fit/fit_io_curve.hpp"
#include "zel/fit/levenberg_marquardt.hpp"
#include "zel/fit/model_functions.hpp"

#include "support/bit_hash.hpp"

namespace {

using zel_test::BitHash;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Raw bits of mt19937_64 mapped to [-1, 1), the same on every platform.
double Uniform(std::mt19937_64& gen) {
  return static_cast<double>(gen() >> 11) * 0x1p-52 - 1.0;
}

// Every bit of a result, except that all NaNs count as one: which NaN operand an addition or
// multiplication passes on is the compiler's choice of operand order (optimised and debug
// builds of the same source differ), so NaN signs and payloads are not pinned.
void AddValue(BitHash& hash, double v) {
  hash.Add(std::isnan(v) ? kNaN : v);
}

void AddText(BitHash& hash, const std::string& text) {
  hash.Add(static_cast<std::uint64_t>(text.size()));
  for (const char c : text)
    hash.Add(static_cast<std::uint64_t>(static_cast<unsigned char>(c)));
}

// y = a0 + a1 r with r = 1 / (1 + a3 (x - a2)^2): nonlinear in a2 and a3, computed with
// arithmetic operations only, so its sequences do not depend on libm. Throws for a3 < 0.
void Lorentzian(double x, const ZELVec<double>& a, double& y, ZELVec<double>& d) {
  if (a[3] < 0) ThrowNumericError("Lorentzian: negative width");
  const double u = x - a[2];
  const double r = 1 / (1 + a[3] * u * u);
  y = a[0] + a[1] * r;
  d[0] = 1;
  d[1] = r;
  d[2] = a[1] * r * r * 2 * a[3] * u;
  d[3] = -(a[1] * r * r * u * u);
}

// The Lorentzian with a model failure of another exception type.
void LorentzianStd(double x, const ZELVec<double>& a, double& y, ZELVec<double>& d) {
  if (a[3] < 0) throw std::domain_error("negative width");
  Lorentzian(x, a, y, d);
}

enum class Model { kBoltzmann, kLogistic, kLorentzian };

// kFit starts near the data's parameters, kFar far from them; kLambdas is kFit with lambda set
// from a table before each step; kFlat is constant data from a start without slope (zero
// derivatives); kSameX puts every point at one abscissa; the last four plant one bad value.
enum class Kind {
  kFit,
  kFar,
  kLambdas,
  kFlat,
  kSameX,
  kNaNY,
  kInfiniteX,
  kZeroSigma,
  kModelThrows
};

const Kind kKinds[] = {Kind::kFit,       Kind::kFar,       Kind::kLambdas,
                       Kind::kFlat,      Kind::kSameX,     Kind::kNaNY,
                       Kind::kInfiniteX, Kind::kZeroSigma, Kind::kModelThrows};

const double kLambdaTable[] = {1e-12, 1e6, 0.5, 1e300, 3.0, 1e-300, 1e-3, 7e15, 0.25, 1.0, 1e-6};

// Data and start values of one sequence, from exact arithmetic on generator bits: rational
// sigmoids in place of the exponential and the power.
struct Problem {
  std::vector<double> x, y, sigma, start;
};

Problem MakeProblem(Model model, Kind kind, int n, bool variedSigma, std::mt19937_64& gen) {
  Problem p;
  p.x.resize(static_cast<std::size_t>(n));
  p.y.resize(p.x.size());
  p.sigma.assign(p.x.size(), 0.1);
  double truth[4];
  double lower = 0;
  double span = 20;
  if (model == Model::kBoltzmann) {
    truth[0] = 1 + 0.25 * Uniform(gen);
    truth[1] = 5 + 0.25 * Uniform(gen);
    truth[2] = 10 + Uniform(gen);
    truth[3] = 2 + 0.5 * Uniform(gen);
  } else if (model == Model::kLogistic) {
    lower = 1;
    truth[0] = 1 + 0.25 * Uniform(gen);
    truth[1] = 5 + 0.25 * Uniform(gen);
    truth[2] = 10 + Uniform(gen);
    truth[3] = 4;
  } else {
    lower = -5;
    span = 10;
    truth[0] = 0.5 + 0.1 * Uniform(gen);
    truth[1] = 3 + Uniform(gen);
    truth[2] = 2 * Uniform(gen);
    truth[3] = 1 + 0.5 * Uniform(gen);
  }
  for (int i = 0; i < n; ++i) {
    const double xi = n == 1 ? lower + span / 2 : lower + span * i / (n - 1);
    double yi = 0;
    if (model == Model::kBoltzmann) {
      const double r = (xi - truth[2]) / truth[3];
      yi = truth[0] + (truth[1] - truth[0]) * (0.5 + 0.5 * r / (1 + std::fabs(r)));
    } else if (model == Model::kLogistic) {
      const double q = xi / truth[2];
      const double q2 = q * q;
      yi = truth[1] + (truth[0] - truth[1]) / (1 + q2 * q2);
    } else {
      const double u = xi - truth[2];
      yi = truth[0] + truth[1] / (1 + truth[3] * u * u);
    }
    p.x[static_cast<std::size_t>(i)] = kind == Kind::kSameX ? lower + span / 3 : xi;
    p.y[static_cast<std::size_t>(i)] = yi + 0.01 * Uniform(gen);
    if (variedSigma) p.sigma[static_cast<std::size_t>(i)] = 0.1 + 0.05 * (Uniform(gen) + 1);
  }
  p.start.resize(4);
  for (int l = 0; l < 4; ++l) {
    const double spread = kind == Kind::kFar ? 0.9 : 0.1;
    p.start[static_cast<std::size_t>(l)] = truth[l] * (1 + spread * Uniform(gen));
  }
  if (kind == Kind::kFar) p.start[2] += 5 * Uniform(gen);
  const std::size_t mid = static_cast<std::size_t>(n / 2);
  switch (kind) {
    case Kind::kFlat: {
      const double level = 2 + Uniform(gen);
      for (double& v : p.y)
        v = level;
      p.start[0] = level;
      p.start[1] = model == Model::kLorentzian ? 0 : level;
      break;
    }
    case Kind::kNaNY:
      p.y[mid] = kNaN;
      break;
    case Kind::kInfiniteX:
      p.x[mid] = gen() % 2 == 0 ? kInf : -kInf;
      break;
    case Kind::kZeroSigma:
      p.sigma[mid] = 0;
      break;
    case Kind::kModelThrows:
      // Boltzmann: |x - X0| / dx beyond the exponent range; logistic: x/X0 <= 0 at one point;
      // Lorentzian: a negative width.
      if (model == Model::kBoltzmann) p.start[3] = span / 400;
      if (model == Model::kLogistic) p.x[mid] = -p.x[mid] * static_cast<double>(gen() % 2);
      if (model == Model::kLorentzian) p.start[3] = -0.5;
      break;
    default:
      break;
  }
  return p;
}

// What the sequences ran into, so that the table demonstrably reaches every branch.
struct Outcomes {
  long accepted = 0;
  long rejected = 0;
  long throwsFirst = 0;
  long throwsLater = 0;
  long finalNormal = 0;
  long finalThrows = 0;
};

void AddState(BitHash& hash, const ZELVec<double>& params, const ZELMat<double>& covariance,
              const ZELMat<double>& curvature, double chisq, double lambda) {
  for (int l = 0; l < params.size(); ++l)
    AddValue(hash, params[l]);
  for (int i = 0; i < covariance.rows(); ++i)
    for (int j = 0; j < covariance.cols(); ++j) {
      AddValue(hash, covariance[i][j]);
      AddValue(hash, curvature[i][j]);
    }
  AddValue(hash, chisq);
  AddValue(hash, lambda);
}

// One fit's sequence of steps: the initialising call, `steps` further calls and, unless one of
// them threw, the final call. The matrices are one larger than M each way and start with
// generator bits, so scratch contents and stray writes show in the hash. A nonzero laterMask
// replaces the mask from the fourth call on.
void AddSequence(BitHash& hash, ModelFunction model, const Problem& p, int M, unsigned mask,
                 bool setLambdas, std::mt19937_64& gen, Outcomes& outcomes,
                 unsigned laterMask = 0) {
  const int n = static_cast<int>(p.x.size());
  ZELVec<double> x(n), y(n), sigma(n), params(M);
  ZELVec<bool> freeMask(M);
  for (int i = 0; i < n; ++i) {
    x[i] = p.x[static_cast<std::size_t>(i)];
    y[i] = p.y[static_cast<std::size_t>(i)];
    sigma[i] = p.sigma[static_cast<std::size_t>(i)];
  }
  for (int l = 0; l < M; ++l) {
    params[l] = l < 4 ? p.start[static_cast<std::size_t>(l)] : 1.5;
    freeMask[l] = ((mask >> l) & 1U) != 0;
  }
  ZELMat<double> covariance(M + 1, M + 1), curvature(M + 1, M + 1);
  for (int i = 0; i <= M; ++i)
    for (int j = 0; j <= M; ++j) {
      covariance[i][j] = Uniform(gen);
      curvature[i][j] = Uniform(gen);
    }
  LmWorkspace workspace(M);
  double chisq = Uniform(gen);
  double lambda = -1;
  const int steps = 13;
  for (int call = 0; call <= steps + 1; ++call) {
    const bool isFinal = call == steps + 1;
    if (isFinal) lambda = 0;
    if (setLambdas && call > 0 && !isFinal) lambda = kLambdaTable[call % 11];
    if (laterMask != 0 && call == 3)
      for (int l = 0; l < M; ++l)
        freeMask[l] = ((laterMask >> l) & 1U) != 0;
    const double before = lambda;
    try {
      LevenbergMarquardtStep(x, y, sigma, params, freeMask, covariance, curvature, chisq, model,
                             lambda, workspace);
    } catch (const ExcZel& e) {
      AddText(hash, e.GetMessage());
      AddState(hash, params, covariance, curvature, chisq, lambda);
      ++(isFinal ? outcomes.finalThrows : call == 0 ? outcomes.throwsFirst : outcomes.throwsLater);
      return;
    } catch (const std::exception& e) {
      AddText(hash, e.what());
      AddState(hash, params, covariance, curvature, chisq, lambda);
      ++(isFinal ? outcomes.finalThrows : call == 0 ? outcomes.throwsFirst : outcomes.throwsLater);
      return;
    }
    AddState(hash, params, covariance, curvature, chisq, lambda);
    if (isFinal) {
      ++outcomes.finalNormal;
    } else if (call > 0) {
      ++(lambda < before ? outcomes.accepted : outcomes.rejected);
    }
  }
}

// Arguments of exp, pow, log and sin over the ranges the cases reach. The sigmoid hashes were
// recorded on a libm with this fingerprint; another libm may round some values differently, so
// they are only compared there. The Lorentzian sequences need no libm and are always compared.
std::uint64_t LibmFingerprint() {
  double (*const volatile expFn)(double) = std::exp;
  double (*const volatile logFn)(double) = std::log;
  double (*const volatile sinFn)(double) = std::sin;
  double (*const volatile powFn)(double, double) = std::pow;
  BitHash hash;
  std::mt19937_64 gen(31);
  for (int i = 0; i < 200000; ++i) {
    const double t = std::ldexp(Uniform(gen), static_cast<int>(gen() % 10) - 1);
    hash.Add(expFn(t));
    const double u = std::ldexp(Uniform(gen) + 1.0, static_cast<int>(gen() % 12) - 6);
    hash.Add(logFn(u));
    hash.Add(powFn(u, 8 * Uniform(gen)));
    hash.Add(sinFn(0.7 * i));
  }
  return hash.Value();
}

constexpr std::uint64_t kRecordedLibm = 0x549efbcf448446b9ULL;

bool SameLibm() {
  static const bool same = LibmFingerprint() == kRecordedLibm;
  return same;
}

const int kSizes[] = {1, 2, 3, 4, 5, 8, 21, 64, 300};

// Every nonempty subset of free parameters, for every kind of data and both kinds of standard
// deviations, and the sigmoid models called with parameter vectors of the wrong length; one
// hash per model and size.
void CheckSequences(Model model, ModelFunction fn, const std::uint64_t (&recorded)[9]) {
  std::mt19937_64 gen(41 + static_cast<int>(model));
  Outcomes outcomes;
  for (std::size_t s = 0; s < 9; ++s) {
    const int n = kSizes[s];
    BitHash hash;
    for (const Kind kind : kKinds)
      for (const bool variedSigma : {false, true}) {
        const Problem p = MakeProblem(model, kind, n, variedSigma, gen);
        for (unsigned mask = 1; mask < 16; ++mask)
          AddSequence(hash, fn, p, 4, mask, kind == Kind::kLambdas, gen, outcomes);
        if (model != Model::kLorentzian)
          for (const int M : {3, 5})
            AddSequence(hash, fn, p, M, (1U << M) - 1, false, gen, outcomes);
      }
    EXPECT_EQ(hash.Value(), recorded[s]) << "n = " << n << ": 0x" << std::hex << hash.Value();
  }
  EXPECT_GT(outcomes.accepted, 0);
  EXPECT_GT(outcomes.rejected, 0);
  EXPECT_GT(outcomes.throwsFirst, 0);
  EXPECT_GT(outcomes.throwsLater, 0);
  EXPECT_GT(outcomes.finalNormal, 0);
  EXPECT_GT(outcomes.finalThrows, 0);
}

TEST(LmStepRecordedBits, LorentzianSequences) {
  const std::uint64_t recorded[9] = {
      0x5b6ba72655024d54ULL, 0xf6541177be052cc0ULL, 0x903b8df34aed0b64ULL,
      0xd85161e15f7b1f17ULL, 0x8013be642d365458ULL, 0xb01b9802db8c140dULL,
      0xb28632dff20c579fULL, 0x6f716d46611f0e3bULL, 0xa23fefa50f968ed7ULL};
  CheckSequences(Model::kLorentzian, &Lorentzian, recorded);
}

TEST(LmStepRecordedBits, BoltzmannSequences) {
  if (!SameLibm()) GTEST_SKIP() << "recorded with another libm: " << std::hex << LibmFingerprint();
  const std::uint64_t recorded[9] = {
      0xddd270ad965aee3aULL, 0xa014b38fd068a8c0ULL, 0x550fa8b054fb9a87ULL,
      0xeedab4a73f915120ULL, 0x46a42474068c40ecULL, 0xd20aef672c530481ULL,
      0x69f5d2f14811f384ULL, 0x55bf47df220e5a53ULL, 0x69610febc773d180ULL};
  CheckSequences(Model::kBoltzmann, &BoltzmannModel, recorded);
}

TEST(LmStepRecordedBits, LogisticSequences) {
  if (!SameLibm()) GTEST_SKIP() << "recorded with another libm: " << std::hex << LibmFingerprint();
  const std::uint64_t recorded[9] = {
      0x265f06fde4ce95d8ULL, 0xd8fd297997ae7fceULL, 0xba20fa71563ff2e3ULL,
      0xa5aeef64f7166fe4ULL, 0x3952225d61557b3cULL, 0xb7d491da90272d75ULL,
      0xa32e6fee9efbca33ULL, 0x634322757524217fULL, 0x3a5750827ada1657ULL};
  CheckSequences(Model::kLogistic, &LogisticModel, recorded);
}

// A mask changed between the steps of one fit to as many or fewer free parameters (the step
// counts them once, on its first call; more would spread the covariance outside the matrix),
// and model failures that are not ExcZel.
TEST(LmStepRecordedBits, MaskChangesAndOtherExceptions) {
  const unsigned pairs[][2] = {{15, 7}, {7, 3}, {5, 10}, {15, 1}, {3, 12}, {15, 15}, {9, 6}};
  const std::uint64_t recorded[3] = {0xaa975eaeb8e43f3dULL, 0x000f9b756af17e66ULL,
                                     0x87522be5ffe90a74ULL};
  const Model models[3] = {Model::kLorentzian, Model::kLorentzian, Model::kBoltzmann};
  const ModelFunction fns[3] = {&Lorentzian, &LorentzianStd, &BoltzmannModel};
  for (int m = 0; m < 3; ++m) {
    if (m == 2 && !SameLibm()) GTEST_SKIP() << "recorded with another libm";
    std::mt19937_64 gen(61 + m);
    BitHash hash;
    Outcomes outcomes;
    for (const int n : {3, 5, 21, 64})
      for (const Kind kind : kKinds)
        for (const auto& pair : pairs) {
          const Problem p = MakeProblem(models[m], kind, n, true, gen);
          AddSequence(hash, fns[m], p, 4, pair[0], kind == Kind::kLambdas, gen, outcomes, pair[1]);
        }
    EXPECT_EQ(hash.Value(), recorded[m]) << m << ": 0x" << std::hex << hash.Value();
  }
}

// Four or fewer free parameters out of five: the packed 4 x 4 system of a longer parameter
// vector. The fifth parameter has no influence on the model.
TEST(LmStepRecordedBits, FourFreeOfFive) {
  std::mt19937_64 gen(71);
  BitHash hash;
  Outcomes outcomes;
  for (const int n : {3, 21, 64})
    for (const Kind kind : kKinds)
      for (const unsigned mask : {15U, 23U, 27U, 29U, 30U, 7U, 31U}) {
        const Problem p = MakeProblem(Model::kLorentzian, kind, n, true, gen);
        AddSequence(hash, &Lorentzian, p, 5, mask, kind == Kind::kLambdas, gen, outcomes);
      }
  EXPECT_EQ(hash.Value(), 0xaf14451809962645ULL) << std::hex << hash.Value();
  EXPECT_GT(outcomes.accepted, 0);
  EXPECT_GT(outcomes.throwsLater, 0);
}

// The benchmark's points: the model at fixed parameters with a small sine wobble.
Problem BenchmarkProblem(Model model, int n) {
  Problem p;
  p.sigma.assign(static_cast<std::size_t>(n), 0.1);
  const double lower = model == Model::kBoltzmann ? 0 : 1;
  const double step = 20.0 / static_cast<double>(n - 1);
  for (int i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) * step + lower;
    const double y = model == Model::kBoltzmann ? (5.0 - 1.0) / (std::exp(-((x - 10) / 2)) + 1) + 1
                                                : (1.0 - 5.0) / (std::pow(x / 10, 4.0) + 1) + 5;
    p.x.push_back(x);
    p.y.push_back(y + 0.002 * std::sin(0.7 * static_cast<double>(i)));
  }
  return p;
}

void AddFitOutcome(BitHash& hash, bool result, const std::vector<double>& params, double chisq) {
  hash.Add(std::uint64_t{result ? 1U : 2U});
  hash.Add(static_cast<std::uint64_t>(params.size()));
  for (const double v : params)
    AddValue(hash, v);
  AddValue(hash, chisq);
}

template <typename Fit>
void AddFit(BitHash& hash, Fit fit, std::vector<double> params) {
  double chisq = -7.5;  // shows whether the fit wrote it
  try {
    const bool result = fit(params, chisq);
    AddFitOutcome(hash, result, params, chisq);
  } catch (const std::exception& e) {
    AddText(hash, e.what());
  }
}

// Data of one curve fit: a rational sigmoid, rising or falling, on increasing or decreasing X,
// noisy or flat, with one NaN, or with X through zero (outside the logistic model's range).
enum class FitData { kRising, kFalling, kReversedX, kNoisy, kFlat, kMissing, kThroughZero };

void MakeFitData(Model model, FitData kind, int n, std::mt19937_64& gen, std::vector<double>& X,
                 std::vector<double>& Y) {
  Problem p = MakeProblem(model, Kind::kFit, n, false, gen);
  X = p.x;
  Y = p.y;
  for (std::size_t i = 0; i < X.size(); ++i) {
    if (kind == FitData::kFalling) Y[i] = 6 - Y[i];
    if (kind == FitData::kNoisy) Y[i] += 0.5 * Uniform(gen);
    if (kind == FitData::kFlat) Y[i] = 3;
    if (kind == FitData::kThroughZero) X[i] -= 10;
  }
  if (kind == FitData::kReversedX)
    for (std::size_t i = 0; i < X.size() / 2; ++i)
      std::swap(X[i], X[X.size() - 1 - i]);
  if (kind == FitData::kMissing && n > 2) Y[static_cast<std::size_t>(n / 3)] = kNaN;
}

// Core and public fits over sizes, kinds of data, settings, entry start values and step limits.
TEST(LmStepRecordedBits, CurveFits) {
  if (!SameLibm()) GTEST_SKIP() << "recorded with another libm: " << std::hex << LibmFingerprint();
  struct Settings {
    bool null;
    bool autoSlope;
    int average;
    int fraction;
  };
  const Settings settingsTable[] = {
      {true, false, 0, 0},  {false, false, 1, 10}, {false, false, 2, 10},
      {false, true, 2, 10}, {false, true, 3, 7},   {false, false, 0, 0},
  };
  const std::vector<std::vector<double>> entries = {
      {}, {1, 5, 10, 3}, {5, 1, 10, 3}, {1, 5, 100, 0}, {1, 5, 10}, std::vector<double>(10, 1.0)};
  const std::uint64_t recorded[2] = {0xb49c6cd379c9e104ULL, 0x960fad36a8d3470fULL};
  for (const Model model : {Model::kBoltzmann, Model::kLogistic}) {
    const EnFitFunction ff =
        model == Model::kBoltzmann ? EnFitFunction::boltzmann : EnFitFunction::logistic;
    const ZelLibNet::EnFitFunctionNet ffNet = model == Model::kBoltzmann
                                                  ? ZelLibNet::EnFitFunctionNet::boltzmann
                                                  : ZelLibNet::EnFitFunctionNet::logistic;
    std::mt19937_64 gen(51 + static_cast<int>(model));
    BitHash hash;
    for (const int n : {1, 2, 3, 4, 5, 6, 8, 13, 21, 40, 100, 300})
      for (const FitData kind :
           {FitData::kRising, FitData::kFalling, FitData::kReversedX, FitData::kNoisy,
            FitData::kFlat, FitData::kMissing, FitData::kThroughZero}) {
        std::vector<double> X, Y;
        MakeFitData(model, kind, n, gen, X, Y);
        for (const Settings& s : settingsTable)
          for (const std::vector<double>& entry : entries)
            for (const int iterations : {0, 1, 5, 50}) {
              CFitStartParameters core;
              core.AutoCalcSlope = s.autoSlope;
              core.NumStartEndAverage = s.average;
              core.FitWidthFraction = s.fraction;
              const CFitStartParameters* settings = s.null ? nullptr : &core;
              AddFit(
                  hash,
                  [&](std::vector<double>& p, double& c) {
                    return FitIOCurve(X, Y, ff, settings, p, c, iterations);
                  },
                  entry);
              if (s.null) continue;
              ZelLibNet::CFitStartParametersNet net;
              net.AutoCalcSlope = s.autoSlope;
              net.NumStartEndAverage = s.average;
              net.FitWidthFraction = s.fraction;
              AddFit(
                  hash,
                  [&](std::vector<double>& p, double& c) {
                    return iterations == 50
                               ? ZelLibNet::CZelFitNet::FitIOCurve(X, Y, ffNet, net, p, c)
                               : ZelLibNet::CZelFitNet::FitIOCurve(X, Y, ffNet, net, p, c,
                                                                   iterations);
                  },
                  entry);
            }
      }
    // The benchmark's fits and steps.
    for (const int n : {21, 1000}) {
      const Problem p = BenchmarkProblem(model, n);
      ZelLibNet::CFitStartParametersNet net;
      net.NumStartEndAverage = 2;
      net.FitWidthFraction = 10;
      std::vector<double> fitted;
      double chisq = 0;
      AddFitOutcome(hash, ZelLibNet::CZelFitNet::FitIOCurve(p.x, p.y, ffNet, net, fitted, chisq),
                    fitted, chisq);
      Problem from = p;
      from.start = fitted;
      Outcomes outcomes;
      AddSequence(hash, model == Model::kBoltzmann ? &BoltzmannModel : &LogisticModel, from, 4, 15,
                  false, gen, outcomes);
    }
    EXPECT_EQ(hash.Value(), recorded[static_cast<int>(model)])
        << "model " << static_cast<int>(model) << ": 0x" << std::hex << hash.Value();
  }
}

}  // namespace
