// LevenbergMarquardtStep against the plain step, bit for bit, over whole sequences of steps:
// the initialising call, thirteen further calls and the covariance call. After every call the
// parameters, the whole covariance and curvature buffers (scratch contents and what an
// exception leaves included), chi-square, lambda and the exception text must agree. The table
// covers the sigmoid models (the inlined accumulation with four free parameters), the
// Lorentzian through the model pointer, every subset of free parameters, parameter vectors of
// three and five, masks changed during a fit, and model failures of ExcZel and other types.

#include <gtest/gtest.h>

#include <bit>
#include <exception>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "fit/fit_differential_support.hpp"
#include "support/differential.hpp"
#include "support/generators.hpp"
#include "support/reference/fit_lm_step.hpp"
#include "support/reference/fit_model_functions.hpp"
#include "zel/core/exc_zel.hpp"
#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/fit/internal/sigmoid_kernels.hpp"
#include "zel/fit/internal/typed_step.hpp"
#include "zel/fit/levenberg_marquardt.hpp"
#include "zel/fit/model_functions.hpp"

namespace {

using zel_test::FitModel;
using zel_test::FitProblem;
using zel_test::ProblemKind;

// What the sequences ran into, so that the table demonstrably reaches every branch.
struct Outcomes {
  long accepted = 0;
  long rejected = 0;
  long throwsFirst = 0;
  long throwsLater = 0;
  long finalNormal = 0;
  long finalThrows = 0;
};

// The step for a model type, which inlines the sigmoid models with all parameters free.
using TypedStep = void (*)(const ZELVec<double>&, const ZELVec<double>&, const ZELVec<double>&,
                           ZELVec<double>&, const ZELVec<bool>&, ZELMat<double>&, ZELMat<double>&,
                           double&, double&, LmWorkspace&);

// The fit under test and its oracle: the library's step with the library's model (through the
// model pointer, or with typed set through the step for the model's type), and the plain step
// with the plain model.
struct Models {
  ModelFunction fast;
  zel_test::reference::ModelFunction plain;
  TypedStep typed = nullptr;
};

Models ModelsOf(FitModel model, bool typed = false, bool stdFailure = false) {
  switch (model) {
    case FitModel::kBoltzmann:
      return {&BoltzmannModel, &zel_test::reference::BoltzmannModel,
              typed ? &zel::fit::detail::typed_step<zel::fit::detail::BoltzmannKernel> : nullptr};
    case FitModel::kLogistic:
      return {&LogisticModel, &zel_test::reference::LogisticModel,
              typed ? &zel::fit::detail::typed_step<zel::fit::detail::LogisticKernel> : nullptr};
    case FitModel::kLorentzian:
      break;
  }
  return stdFailure ? Models{&zel_test::LorentzianStdModel, &zel_test::LorentzianStdModel}
                    : Models{&zel_test::LorentzianModel, &zel_test::LorentzianModel};
}

// Generator bits for the matrices and chi-square before the first call, so that scratch
// contents and stray writes show.
struct StartBits {
  StartBits(int M, std::mt19937_64& gen) {
    for (int i = 0; i < (M + 1) * (M + 1); ++i) {
      covariance.push_back(zel_test::UnitBits(gen));
      curvature.push_back(zel_test::UnitBits(gen));
    }
    chisq = zel_test::UnitBits(gen);
  }
  std::vector<double> covariance, curvature;
  double chisq;
};

// One side of a sequence: its containers, and a call that records what it leaves.
template <typename Workspace>
struct Side {
  Side(const FitProblem& p, int M, const StartBits& bits)
      : n(static_cast<int>(p.x.size())),
        x(n),
        y(n),
        sigma(n),
        params(M),
        freeMask(M),
        covariance(M + 1, M + 1),
        curvature(M + 1, M + 1),
        workspace(M) {
    for (int i = 0; i < n; ++i) {
      x[i] = p.x[static_cast<std::size_t>(i)];
      y[i] = p.y[static_cast<std::size_t>(i)];
      sigma[i] = p.sigma[static_cast<std::size_t>(i)];
    }
    for (int l = 0; l < M; ++l)
      params[l] = l < 4 ? p.start[static_cast<std::size_t>(l)] : 1.5;
    for (int i = 0; i <= M; ++i)
      for (int j = 0; j <= M; ++j) {
        covariance[i][j] = bits.covariance[static_cast<std::size_t>(i * (M + 1) + j)];
        curvature[i][j] = bits.curvature[static_cast<std::size_t>(i * (M + 1) + j)];
      }
    chisq = bits.chisq;
  }
  void SetMask(unsigned mask) {
    for (int l = 0; l < freeMask.size(); ++l)
      freeMask[l] = ((mask >> l) & 1U) != 0;
  }
  // Runs one call; returns the exception text, "" when it returned.
  template <typename Step>
  std::string Call(Step step) {
    try {
      step(*this);
    } catch (const ExcZel& e) {
      return "ExcZel: " + e.GetMessage();
    } catch (const std::exception& e) {
      return std::string("std::exception: ") + e.what();
    }
    return "";
  }
  zel_test::Snapshot State() const {
    zel_test::Snapshot s;
    s.Add(params);
    s.Add(covariance);
    s.Add(curvature);
    s.Add(chisq);
    s.Add(lambda);
    return s;
  }

  int n;
  ZELVec<double> x, y, sigma, params;
  ZELVec<bool> freeMask;
  ZELMat<double> covariance, curvature;
  Workspace workspace;
  double chisq = 0;
  double lambda = -1;
};

// One fit's sequence on both sides. A nonzero laterMask replaces the mask from the fourth call
// on. Returns false at the first difference.
bool CompareSequence(const Models& models, const FitProblem& p, int M, unsigned mask,
                     bool setLambdas, std::mt19937_64& gen, Outcomes& outcomes,
                     const std::string& what, unsigned laterMask = 0) {
  const StartBits bits(M, gen);
  Side<LmWorkspace> fast(p, M, bits);
  Side<zel_test::reference::LmWorkspace> plain(p, M, bits);
  fast.SetMask(mask);
  plain.SetMask(mask);
  const int steps = 13;
  for (int call = 0; call <= steps + 1; ++call) {
    const bool isFinal = call == steps + 1;
    for (auto* lambda : {&fast.lambda, &plain.lambda}) {
      if (isFinal) *lambda = 0;
      if (setLambdas && call > 0 && !isFinal) *lambda = zel_test::kLambdaTable[call % 11];
    }
    if (laterMask != 0 && call == 3) {
      fast.SetMask(laterMask);
      plain.SetMask(laterMask);
    }
    const double before = fast.lambda;
    const std::string fastFailure = fast.Call([&](Side<LmWorkspace>& s) {
      if (models.typed != nullptr) {
        models.typed(s.x, s.y, s.sigma, s.params, s.freeMask, s.covariance, s.curvature, s.chisq,
                     s.lambda, s.workspace);
      } else {
        LevenbergMarquardtStep(s.x, s.y, s.sigma, s.params, s.freeMask, s.covariance, s.curvature,
                               s.chisq, models.fast, s.lambda, s.workspace);
      }
    });
    const std::string plainFailure = plain.Call([&](Side<zel_test::reference::LmWorkspace>& s) {
      zel_test::reference::LevenbergMarquardtStep(s.x, s.y, s.sigma, s.params, s.freeMask,
                                                  s.covariance, s.curvature, s.chisq, models.plain,
                                                  s.lambda, s.workspace);
    });
    const std::string at = what + ", call " + std::to_string(call);
    EXPECT_EQ(fastFailure, plainFailure) << at;
    const bool same = zel_test::SameBitsAs(fast.State().values(), plain.State().values(), at);
    EXPECT_TRUE(same);
    if (!same || fastFailure != plainFailure) return false;
    if (!fastFailure.empty()) {
      ++(isFinal ? outcomes.finalThrows : call == 0 ? outcomes.throwsFirst : outcomes.throwsLater);
      return true;
    }
    if (isFinal) {
      ++outcomes.finalNormal;
    } else if (call > 0) {
      ++(fast.lambda < before ? outcomes.accepted : outcomes.rejected);
    }
  }
  return true;
}

void ExpectEveryBranch(const Outcomes& o) {
  EXPECT_GT(o.accepted, 0);
  EXPECT_GT(o.rejected, 0);
  EXPECT_GT(o.throwsFirst, 0);
  EXPECT_GT(o.throwsLater, 0);
  EXPECT_GT(o.finalNormal, 0);
  EXPECT_GT(o.finalThrows, 0);
}

std::string Describe(FitModel model, ProblemKind kind, int n, bool variedSigma, int M,
                     unsigned mask, bool typed = false) {
  std::ostringstream os;
  os << (typed ? "typed step, " : "") << "model " << static_cast<int>(model) << ", kind "
     << static_cast<int>(kind) << ", n = " << n << (variedSigma ? ", varied sigma" : ", sigma 0.1")
     << ", M = " << M << ", mask 0x" << std::hex << mask;
  return os.str();
}

const int kSizes[] = {1, 2, 3, 4, 5, 8, 21, 64, 300};

// Every nonempty subset of free parameters, every kind of data and both kinds of standard
// deviations; the sigmoid models also with parameter vectors of the wrong length, and through
// both the model pointer and the step for their type.
class LmStepDifferential : public ::testing::TestWithParam<std::tuple<FitModel, bool>> {};

TEST_P(LmStepDifferential, EveryMaskKindAndSize) {
  const auto [model, typed] = GetParam();
  const Models models = ModelsOf(model, typed);
  std::mt19937_64 gen(41 + static_cast<int>(model));
  Outcomes outcomes;
  for (const int n : kSizes)
    for (const ProblemKind kind : zel_test::kProblemKinds)
      for (const bool variedSigma : {false, true}) {
        const FitProblem p = zel_test::MakeFitProblem(model, kind, n, variedSigma, gen);
        for (unsigned mask = 1; mask < 16; ++mask)
          if (!CompareSequence(models, p, 4, mask, kind == ProblemKind::kLambdas, gen, outcomes,
                               Describe(model, kind, n, variedSigma, 4, mask, typed)))
            return;
        if (model != FitModel::kLorentzian)
          for (const int M : {3, 5})
            if (!CompareSequence(models, p, M, (1U << M) - 1, false, gen, outcomes,
                                 Describe(model, kind, n, variedSigma, M, (1U << M) - 1, typed)))
              return;
      }
  ExpectEveryBranch(outcomes);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<FitModel, bool>>& param) {
  const char* const names[] = {"Boltzmann", "Logistic", "Lorentzian"};
  return std::string(names[static_cast<int>(std::get<0>(param.param))]) +
         (std::get<1>(param.param) ? "TypedStep" : "ThroughPointer");
}

INSTANTIATE_TEST_SUITE_P(Models, LmStepDifferential,
                         ::testing::Values(std::tuple(FitModel::kBoltzmann, false),
                                           std::tuple(FitModel::kBoltzmann, true),
                                           std::tuple(FitModel::kLogistic, false),
                                           std::tuple(FitModel::kLogistic, true),
                                           std::tuple(FitModel::kLorentzian, false)),
                         CaseName);

// A mask changed between the steps of one fit to as many or fewer free parameters, and model
// failures that are not ExcZel.
TEST(LmStepDifferentialMasks, MaskChangesAndOtherExceptions) {
  const unsigned pairs[][2] = {{15, 7}, {7, 3}, {5, 10}, {15, 1}, {3, 12}, {15, 15}, {9, 6}};
  const FitModel models[4] = {FitModel::kLorentzian, FitModel::kLorentzian, FitModel::kBoltzmann,
                              FitModel::kBoltzmann};
  for (int m = 0; m < 4; ++m) {
    std::mt19937_64 gen(61 + m);
    Outcomes outcomes;
    for (const int n : {3, 5, 21, 64})
      for (const ProblemKind kind : zel_test::kProblemKinds)
        for (const auto& pair : pairs) {
          const FitProblem p = zel_test::MakeFitProblem(models[m], kind, n, true, gen);
          if (!CompareSequence(ModelsOf(models[m], m == 3, m == 1), p, 4, pair[0],
                               kind == ProblemKind::kLambdas, gen, outcomes,
                               Describe(models[m], kind, n, true, 4, pair[0], m == 3) + " then 0x" +
                                   std::to_string(pair[1]),
                               pair[1]))
            return;
        }
    EXPECT_GT(outcomes.accepted, 0);
    EXPECT_GT(outcomes.throwsLater, 0);
  }
}

// Four or fewer free parameters out of five: the packed 4 x 4 system of a longer parameter
// vector. The fifth parameter has no influence on the model.
TEST(LmStepDifferentialMasks, FourFreeOfFive) {
  std::mt19937_64 gen(71);
  Outcomes outcomes;
  for (const int n : {3, 21, 64})
    for (const ProblemKind kind : zel_test::kProblemKinds)
      for (const unsigned mask : {15U, 23U, 27U, 29U, 30U, 7U, 31U}) {
        const FitProblem p = zel_test::MakeFitProblem(FitModel::kLorentzian, kind, n, true, gen);
        if (!CompareSequence(ModelsOf(FitModel::kLorentzian), p, 5, mask,
                             kind == ProblemKind::kLambdas, gen, outcomes,
                             Describe(FitModel::kLorentzian, kind, n, true, 5, mask)))
          return;
      }
  EXPECT_GT(outcomes.accepted, 0);
  EXPECT_GT(outcomes.throwsLater, 0);
}

// The benchmark's sequences: from the fitted parameters of the benchmark data, all four free.
TEST(LmStepDifferentialMasks, BenchmarkSequences) {
  std::mt19937_64 gen(51);
  Outcomes outcomes;
  for (const FitModel model : {FitModel::kBoltzmann, FitModel::kLogistic})
    for (const int n : {21, 1000}) {
      FitProblem p = zel_test::SigmoidBenchmarkProblem(model, n);
      p.start = {1.01, 4.98, 10.02, model == FitModel::kBoltzmann ? 2.01 : 3.98};
      for (const bool typed : {false, true})
        EXPECT_TRUE(CompareSequence(ModelsOf(model, typed), p, 4, 15, false, gen, outcomes,
                                    Describe(model, ProblemKind::kFit, n, false, 4, 15, typed)));
    }
  EXPECT_GT(outcomes.finalNormal, 0);
}

// The accumulation on its own, whose sigmoid models with all four free take the inlined path.
TEST(LmStepDifferentialMasks, AccumulateCurvature) {
  std::mt19937_64 gen(81);
  for (const FitModel model : {FitModel::kBoltzmann, FitModel::kLogistic, FitModel::kLorentzian})
    for (const int n : {1, 5, 64})
      for (const ProblemKind kind : zel_test::kProblemKinds)
        for (const unsigned mask : {15U, 11U, 4U}) {
          const FitProblem p = zel_test::MakeFitProblem(model, kind, n, true, gen);
          const StartBits bits(4, gen);
          Side<LmWorkspace> fast(p, 4, bits);
          Side<zel_test::reference::LmWorkspace> plain(p, 4, bits);
          fast.SetMask(mask);
          plain.SetMask(mask);
          const Models models = ModelsOf(model);
          const std::string fastFailure = fast.Call([&](Side<LmWorkspace>& s) {
            AccumulateCurvature(s.x, s.y, s.sigma, s.params, s.freeMask, s.curvature,
                                s.workspace.gradient, s.chisq, models.fast);
          });
          const std::string plainFailure =
              plain.Call([&](Side<zel_test::reference::LmWorkspace>& s) {
                zel_test::reference::AccumulateCurvature(s.x, s.y, s.sigma, s.params, s.freeMask,
                                                         s.curvature, s.workspace.gradient, s.chisq,
                                                         models.plain);
              });
          const std::string what = Describe(model, kind, n, true, 4, mask);
          EXPECT_EQ(fastFailure, plainFailure) << what;
          zel_test::Snapshot a = fast.State();
          zel_test::Snapshot b = plain.State();
          for (int j = 0; j < std::popcount(mask); ++j) {  // the F entries written
            a.Add(fast.workspace.gradient[j]);
            b.Add(plain.workspace.gradient[j]);
          }
          ASSERT_TRUE(zel_test::SameBitsAs(a.values(), b.values(), what));
        }
}

}  // namespace
