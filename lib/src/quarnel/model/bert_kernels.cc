#include "quarnel/model/bert_kernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tarvelin::model {
namespace {

// Four lanes (one SSE register) in GCC's vector extension: the element-wise steps are written
// on whole vectors, with selects instead of branches, so that no optimisation pass can turn
// them back into per-element control flow (the auto-vectoriser gives up on the branches that
// clamping creates).
using Floats = float __attribute__((vector_size(16)));
using Ints = std::int32_t __attribute__((vector_size(16)));
constexpr std::size_t kLanes = sizeof(Floats) / sizeof(float);

[[gnu::always_inline]] inline Floats splat(float value) { return Floats{} + value; }

[[gnu::always_inline]] inline Floats load(const float* values) {
  Floats v;
  std::memcpy(&v, values, sizeof v);
  return v;
}

[[gnu::always_inline]] inline void store(float* values, Floats v) {
  std::memcpy(values, &v, sizeof v);
}

// Applies `step` to `count` values, four at a time; the last few go through a padded vector.
// Everything above is inlined into the loops here, so the constants stay in registers.
template <typename Step>
[[gnu::always_inline]] inline void for_each_vector(float* values, std::size_t count,
                                                   const Step& step) {
  std::size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) store(values + i, step(load(values + i)));
  if (i == count) return;
  float padded[kLanes] = {};
  std::memcpy(padded, values + i, (count - i) * sizeof(float));
  store(padded, step(load(padded)));
  std::memcpy(values + i, padded, (count - i) * sizeof(float));
}

[[gnu::always_inline]] inline Floats min(Floats a, Floats b) { return a < b ? a : b; }
[[gnu::always_inline]] inline Floats max(Floats a, Floats b) { return a > b ? a : b; }

// exp(a) for a <= 88, with a relative error of a few float ulp: Cody-Waite reduction to
// r in [-ln2/2, ln2/2], the degree-7 Taylor polynomial (truncation error below 1e-8), and the
// power of two built in the exponent bits. Results below the smallest normal float are 0.
[[gnu::always_inline]] inline Floats exp_approx(Floats a) {
  constexpr float kLog2e = 1.44269504088896341f;
  constexpr float kLn2High = 0.693145751953125f;  // few mantissa bits: n * kLn2High is exact
  constexpr float kLn2Low = 1.42860682030941723e-6f;
  constexpr float kRound = 12582912.0f;  // 1.5 * 2^23: adding it rounds to a whole number
  constexpr float kLowest = -87.0f;      // exp(-87) is still a normal float
  const Floats clamped = min(max(a, splat(kLowest)), splat(88.0f));
  const Floats shifted = clamped * kLog2e + kRound;
  const Floats n = shifted - kRound;
  const Floats r = (clamped - n * kLn2High) - n * kLn2Low;
  // Estrin's scheme: the evaluation is bound by latency, and this halves the dependent steps.
  const Floats r2 = r * r;
  const Floats r4 = r2 * r2;
  const Floats low = (1.0f + r) + (0.5f + r * (1.0f / 6.0f)) * r2;
  const Floats high =
      ((1.0f / 24.0f) + r * (1.0f / 120.0f)) + ((1.0f / 720.0f) + r * (1.0f / 5040.0f)) * r2;
  const Floats p = low + high * r4;
  const Ints whole = std::bit_cast<Ints>(shifted) - std::bit_cast<Ints>(splat(kRound));
  const Floats scaled = p * std::bit_cast<Floats>((whole + 127) << 23);
  return a < kLowest ? splat(0.0f) : scaled;
}

// erfc(z) for z >= 0 as t * exp(-z^2 + g(t)), t = 1 / (1 + z / 2), with g a polynomial of
// degree 10 in u = 2.4 t - 1.4 (t in [1/6, 1] mapped onto [-1, 1]); the coefficients come
// from scripts/fit-gelu-erfc.py. Beyond z = 10 erfc is far below the smallest float, and so is
// the result.
[[gnu::always_inline]] inline Floats erfc_nonnegative(Floats z) {
  constexpr float kG[] = {
      -0.5585953537279249f,     0.57030710297661458f,     0.015745074072076704f,
      -0.029470336857985224f,   -0.0010455518350739369f,  0.0037074767402266676f,
      -0.00027596115776283624f, -0.00053432061029923261f, 0.00012986821402449777f,
      5.4860246746102351e-05f,  -2.2855769532839077e-05f,
  };
  const Floats clamped = min(z, splat(10.0f));
  const Floats t = 1.0f / (1.0f + 0.5f * clamped);
  const Floats u = 2.4f * t - 1.4f;
  // Estrin's scheme, as in exp_approx.
  const Floats u2 = u * u;
  const Floats u4 = u2 * u2;
  const Floats u8 = u4 * u4;
  const Floats g0 = (kG[0] + kG[1] * u) + (kG[2] + kG[3] * u) * u2;
  const Floats g4 = (kG[4] + kG[5] * u) + (kG[6] + kG[7] * u) * u2;
  const Floats g8 = (kG[8] + kG[9] * u) + kG[10] * u2;
  const Floats g = (g0 + g4 * u4) + g8 * u8;
  return t * exp_approx(g - clamped * clamped);
}

[[gnu::always_inline]] inline Floats gelu(Floats x) {
  constexpr float kInverseSqrt2 = 0.707106781186547524f;
  const Floats magnitude = x < 0.0f ? -x : x;
  const Floats tail = erfc_nonnegative(magnitude * kInverseSqrt2);
  // 1 + erf(x / sqrt 2): 2 - erfc above zero, erfc below, without cancellation near -inf.
  const Floats one_plus_erf = x >= 0.0f ? 2.0f - tail : tail;
  return 0.5f * x * one_plus_erf;
}

}  // namespace

void layer_norm_rows(float* values, std::size_t rows, std::size_t width, const float* gamma,
                     const float* beta, float eps) noexcept {
  for (std::size_t row = 0; row < rows; ++row) {
    float* x = values + row * width;
    double sum = 0.0;
#pragma omp simd reduction(+ : sum)
    for (std::size_t i = 0; i < width; ++i) sum += x[i];
    const float mean = static_cast<float>(sum / static_cast<double>(width));
    double squares = 0.0;
#pragma omp simd reduction(+ : squares)
    for (std::size_t i = 0; i < width; ++i) {
      const float centred = x[i] - mean;
      squares += static_cast<double>(centred) * centred;
    }
    const float variance = static_cast<float>(squares / static_cast<double>(width));
    const float inverse = 1.0f / std::sqrt(variance + eps);
#pragma omp simd
    for (std::size_t i = 0; i < width; ++i) x[i] = (x[i] - mean) * inverse * gamma[i] + beta[i];
  }
}

void gelu_erf(float* values, std::size_t count) noexcept {
  for_each_vector(values, count, [](Floats v) { return gelu(v); });
}

void softmax_rows(float* values, std::size_t rows, std::size_t width) noexcept {
  for (std::size_t row = 0; row < rows; ++row) {
    float* x = values + row * width;
    float largest = x[0];
#pragma omp simd reduction(max : largest)
    for (std::size_t i = 0; i < width; ++i) largest = std::max(largest, x[i]);
    for_each_vector(x, width, [largest](Floats v) { return exp_approx(v - largest); });
    float sum = 0.0f;
#pragma omp simd reduction(+ : sum)
    for (std::size_t i = 0; i < width; ++i) sum += x[i];
#pragma omp simd
    for (std::size_t i = 0; i < width; ++i) x[i] /= sum;
  }
}

}  // namespace tarvelin::model
