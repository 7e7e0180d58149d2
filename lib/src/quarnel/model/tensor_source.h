// Named tensors of 32-bit floats, as the sentence encoder reads its weights.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tarvelin::model {

// A row-major tensor that the source keeps alive and unchanged.
struct TensorView {
  std::vector<std::size_t> shape;
  std::span<const float> values;  // the product of `shape` values
};

class TensorSource {
 public:
  virtual ~TensorSource() = default;
  // The tensor called `name`; fails with a text that names it when the source has no such
  // tensor or holds it in another element type.
  virtual base::Result<TensorView, std::string> tensor(std::string_view name) const = 0;
};

}  // namespace tarvelin::model
