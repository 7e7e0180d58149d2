// The element-wise steps of the BERT encoder, between its matrix products. Each works in place
// on row-major float data and is written so that the compiler vectorises it.
#pragma once

#include <cstddef>

namespace tarvelin::model {

// Every row of `rows` x `width` values becomes (x - mean) / sqrt(variance + eps) * gamma +
// beta, with the mean and the (biased) variance of the row.
void layer_norm_rows(float* values, std::size_t rows, std::size_t width, const float* gamma,
                     const float* beta, float eps) noexcept;

// x * (1 + erf(x / sqrt(2))) / 2 for each of `count` values, the exact GELU; erf comes from an
// approximation of erfc with a relative error far below float precision.
void gelu_erf(float* values, std::size_t count) noexcept;

// Every row becomes exp(x - max) / sum of exp(x - max) over the row.
void softmax_rows(float* values, std::size_t rows, std::size_t width) noexcept;

}  // namespace tarvelin::model
