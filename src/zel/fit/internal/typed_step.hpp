#pragma once
/// The minimiser step for a model given by its type (BoltzmannKernel, LogisticKernel of
/// sigmoid_kernels.hpp): with all Model::kParameterCount parameters free, the chi-square,
/// gradient and curvature sums are accumulated with the model inlined; any other mask or
/// parameter count takes the general path through Model::kFunction. Same arguments, protocol,
/// bits and exceptions as LevenbergMarquardtStep with model = Model::kFunction.

#include "zel/core/zel_mat.hpp"
#include "zel/core/zel_vec.hpp"
#include "zel/fit/internal/sigmoid_kernels.hpp"
#include "zel/fit/levenberg_marquardt.hpp"

namespace zel::fit::detail {

template <typename Model>
void typed_step(const ZELVec<double>& x, const ZELVec<double>& y, const ZELVec<double>& sigma,
                ZELVec<double>& params, const ZELVec<bool>& freeMask, ZELMat<double>& covariance,
                ZELMat<double>& curvature, double& chiSquare, double& lambda,
                LmWorkspace& workspace);

extern template void typed_step<BoltzmannKernel>(const ZELVec<double>&, const ZELVec<double>&,
                                                 const ZELVec<double>&, ZELVec<double>&,
                                                 const ZELVec<bool>&, ZELMat<double>&,
                                                 ZELMat<double>&, double&, double&, LmWorkspace&);
extern template void typed_step<LogisticKernel>(const ZELVec<double>&, const ZELVec<double>&,
                                                const ZELVec<double>&, ZELVec<double>&,
                                                const ZELVec<bool>&, ZELMat<double>&,
                                                ZELMat<double>&, double&, double&, LmWorkspace&);

}  // namespace zel::fit::detail
