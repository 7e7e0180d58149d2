// A safetensors weights file, mapped read-only. The file may come from anywhere, so every
// field of its header is checked before any tensor is handed out: a hostile file is refused
// with a text, never read out of bounds.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/mapped_file.h"
#include "base/result.h"
#include "quarnel/model/tensor_source.h"

namespace tarvelin::model {

class SafetensorsFile final : public TensorSource {
 public:
  // Maps the file and checks its header: an 8-byte little-endian length of at most 100 MiB
  // that fits the file, a JSON object whose members (other than "__metadata__", an object of
  // texts) are at most 10,000 tensors {"dtype", "shape", "data_offsets"} of a known element
  // type and at most 8 dimensions, and whose byte spans are exactly the shape's element count
  // times the element size, in order, without gap or overlap, and cover the data that follows
  // the header to its end. The header is read member by member and refused at its first fault.
  static base::Result<SafetensorsFile, std::string> open(const std::filesystem::path& path);

  // A tensor of element type F32.
  base::Result<TensorView, std::string> tensor(std::string_view name) const override;

 private:
  struct Entry {
    std::string dtype;
    std::vector<std::size_t> shape;
    std::size_t begin = 0;  // byte offsets into the data after the header
    std::size_t end = 0;
    std::vector<float> copy;  // the values of an F32 tensor whose bytes are not float-aligned
  };

  explicit SafetensorsFile(base::MappedFile file) : file_(std::move(file)) {}

  base::MappedFile file_;
  std::string_view data_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace tarvelin::model
