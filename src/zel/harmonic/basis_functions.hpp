#pragma once
/// Generators of basis-function values for the least-squares fit over basis functions.

#include <cmath>

#include "zel/core/zel_vec.hpp"

namespace ZEL {

/// Abstract generator: writes the values of its m basis functions at x into
/// BasisFunctionValues[0..m-1], m being the length the caller gave the vector. Generators are
/// created and destroyed as concrete objects, so the destructor is protected and not virtual.
class TBasisFunctions {
 public:
  TBasisFunctions() = default;
  virtual void GenerateBasisFunction(double x, ZELVec<double>& BasisFunctionValues) = 0;

 protected:
  ~TBasisFunctions() = default;
  TBasisFunctions(const TBasisFunctions&) = default;
  TBasisFunctions& operator=(const TBasisFunctions&) = default;
};

/// Adapts a member function `void T::f(double, ZELVec<double>&)` of a T object to
/// TBasisFunctions. The object is not owned and must outlive the adapter's use.
template <typename T>
class TSpecifiedBasisFunctions : public TBasisFunctions {
 public:
  using MemberFunction = void (T::*)(double, ZELVec<double>&);

  TSpecifiedBasisFunctions(T* generator, MemberFunction fpt) : Fpt(fpt), Generator(generator) {}

  void GenerateBasisFunction(double x, ZELVec<double>& BasisFunctionValues) override {
    (Generator->*Fpt)(x, BasisFunctionValues);
  }

  /// The bound object and member function.
  T* BoundGenerator() const { return Generator; }
  MemberFunction BoundFunction() const { return Fpt; }

 private:
  MemberFunction Fpt;
  T* Generator;
};

}  // namespace ZEL

/// The constant, sine and cosine of one harmonic of period CyclePeriod.
class SimpleTrigonometricBasisFunctions {
 public:
  explicit SimpleTrigonometricBasisFunctions(double cyclePeriod)
      : FunctionCount(3), CyclePeriod(cyclePeriod) {}

  /// Writes (1, sin(2 pi X / P), cos(2 pi X / P)) into BasisFunctionValues[0..2], with the
  /// argument formed as (X * 2pi) / P. The vector must hold at least three elements.
  void GenerateTrigonometricExpansion(const double X, ZELVec<double>& BasisFunctionValues) {
    Expand(X, BasisFunctionValues);
  }

  /// The same three values into values[0..2] of any indexable store.
  template <typename Values>
  void Expand(const double X, Values& values) const {
    // One argument for both terms, formed before anything is stored: the compiler can then take
    // sine and cosine of it in one call, which gives the same two values.
    const double t = X * 6.283185307179586;
    const double arg = t / CyclePeriod;
    const double s = std::sin(arg);
    const double c = std::cos(arg);
    values[0] = 1.0;
    values[1] = s;
    values[2] = c;
  }

  int FunctionCount;
  double CyclePeriod;
};
