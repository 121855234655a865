#pragma once
/// Generators of basis-function values for the least-squares fit over basis functions.

#include "zel/core/zel_vec.hpp"

namespace zel::harmonic {

/// Abstract generator: writes the values of its m basis functions at x into
/// BasisFunctionValues[0..m-1], m being the length the caller gave the vector; it must not
/// resize it. Generators are created and destroyed as concrete objects, so the destructor is
/// protected and not virtual.
class TBasisFunctions {
 public:
  TBasisFunctions() = default;
  /// Writes the m basis values at x. What it throws is up to the implementation; svdfit passes
  /// it on.
  virtual void GenerateBasisFunction(double x, ZELVec<double>& BasisFunctionValues) = 0;

 protected:
  ~TBasisFunctions() = default;
  TBasisFunctions(const TBasisFunctions&) = default;
  TBasisFunctions& operator=(const TBasisFunctions&) = default;
};

/// Adapts a member function `void T::f(double, ZELVec<double>&)` of a T object to
/// TBasisFunctions: GenerateBasisFunction(x, values) calls (generator->*fpt)(x, values). The
/// object is not owned and must outlive the adapter's use; neither pointer is checked (a null
/// one is undefined behaviour when called).
template <typename T>
class TSpecifiedBasisFunctions : public TBasisFunctions {
 public:
  using MemberFunction = void (T::*)(double, ZELVec<double>&);

  /// Binds `fpt` of `generator`. Throws nothing.
  TSpecifiedBasisFunctions(T* generator, MemberFunction fpt) : Fpt(fpt), Generator(generator) {}

  /// Forwards to the bound member function; throws what it throws.
  void GenerateBasisFunction(double x, ZELVec<double>& BasisFunctionValues) override {
    (Generator->*Fpt)(x, BasisFunctionValues);
  }

 private:
  MemberFunction Fpt;
  T* Generator;
};

/// The constant, sine and cosine of one harmonic of period CyclePeriod, in the units of the
/// abscissae.
class SimpleTrigonometricBasisFunctions {
 public:
  /// Stores the period unchecked (zero, negative or NaN included) and FunctionCount = 3.
  explicit SimpleTrigonometricBasisFunctions(double cyclePeriod)
      : FunctionCount(3), CyclePeriod(cyclePeriod) {}

  /// Writes (1, sin(t / P), cos(t / P)) with t = X * 6.283185307179586 formed first, into
  /// BasisFunctionValues[0..2]. A non-finite X or a zero period gives NaN sine and cosine. At a
  /// quarter period the cosine is a rounding residue (6.12e-17 for X = 1, P = 4), not 0.
  /// Throws std::out_of_range, before writing anything, when the vector holds fewer than three
  /// elements (so svdfit over this generator with fewer than three coefficients throws it).
  void GenerateTrigonometricExpansion(const double X, ZELVec<double>& BasisFunctionValues);

  /// The number of functions, 3; nothing reads it.
  int FunctionCount;
  double CyclePeriod;
};

}  // namespace zel::harmonic

namespace ZEL {
using zel::harmonic::TBasisFunctions;
using zel::harmonic::TSpecifiedBasisFunctions;
}  // namespace ZEL

using zel::harmonic::SimpleTrigonometricBasisFunctions;
