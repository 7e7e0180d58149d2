/*
 * Opens a weights file by mapping it, checks its whole JSON header, and hands out its F32 tensors
 * as views. open() reads the length prefix, turns each header item into an entry with dtype, shape
 * and byte span, and then proves that the spans cover the data exactly. Only after that does it
 * touch tensor bytes, to copy floats that lie unaligned. tensor() relies on these checks and tests
 * nothing but the name and the dtype.
 */
#include "quarnel/semantic/safetensors_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/json/json_text_reader.h"

namespace tarvelin::semantic {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kLengthBytes = 8;
// The format's own bound on the header; a larger one is not a weights file.
constexpr std::uint64_t kMaxHeaderBytes = 100 * 1024 * 1024;
constexpr std::string_view kMetadataKey = "__metadata__";

// Bytes per element. Types that tensor() never serves are listed too, so that a file mixing them
// with F32 still opens; an unlisted type makes open() fail.
std::optional<std::size_t> element_size(std::string_view dtype) {
  static constexpr std::pair<std::string_view, std::size_t> kSizes[] = {
      {"BOOL", 1}, {"U8", 1},  {"I8", 1},  {"F8_E5M2", 1}, {"F8_E4M3", 1},
      {"I16", 2},  {"U16", 2}, {"F16", 2}, {"BF16", 2},    {"I32", 4},
      {"U32", 4},  {"F32", 4}, {"F64", 8}, {"I64", 8},     {"U64", 8},
  };
  for (const auto& [name, size] : kSizes) {
    if (name == dtype) return size;
  }
  return std::nullopt;
}

// Accepts only a number the JSON library holds as unsigned, so negative numbers, fractions and
// texts give none. The range check matters where size_t is narrower than 64 bits.
std::optional<std::size_t> read_size(const Json& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  const auto number = value.get<std::uint64_t>();
  if (number > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  return static_cast<std::size_t>(number);
}

// a * b, or none when it overflows.
std::optional<std::size_t> checked_product(std::size_t a, std::size_t b) {
  std::size_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}

std::string invalid(std::string_view name, std::string_view what) {
  return "invalid safetensors header: tensor " + std::string(name) + " " + std::string(what);
}

// An empty object passes, as all_of holds for an empty range.
bool is_text_map(const Json& metadata) {
  if (!metadata.is_object()) return false;
  return std::all_of(metadata.begin(), metadata.end(),
                     [](const Json& value) { return value.is_string(); });
}

}  // namespace

base::Result<SafetensorsFile, std::string> SafetensorsFile::open(
    const std::filesystem::path& path) {
  auto mapped = base::MappedFile::open(path);
  if (!mapped) return std::move(mapped).error();
  SafetensorsFile file(std::move(mapped).value());
  const std::string_view bytes = file.file_.bytes();

  if (bytes.size() < kLengthBytes) return std::string("not a safetensors file: too short");
  std::uint64_t header_length = 0;
  // The length is little-endian and is put together by shifts, so the host's byte order does not
  // matter: bytes 0x10, 0x01 and six zeros give 16 + 256 = 272.
  for (std::size_t i = 0; i < kLengthBytes; ++i) {
    header_length |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  if (header_length > kMaxHeaderBytes) {
    return "invalid safetensors header: its length " + std::to_string(header_length) +
           " exceeds the limit of " + std::to_string(kMaxHeaderBytes) + " bytes";
  }
  // The subtraction cannot wrap, as the size was found to be at least 8 above. A file of 100 bytes
  // allows a header of at most 92.
  if (header_length > bytes.size() - kLengthBytes) {
    return "invalid safetensors header: its length " + std::to_string(header_length) +
           " runs past the end of the file";
  }
  const std::string_view header = bytes.substr(kLengthBytes, header_length);
  // The offsets in the header count from here, not from the start of the file.
  file.data_ = bytes.substr(kLengthBytes + header_length);

  // The first byte must be the brace itself, so a header with leading white space is refused as
  // well.
  if (header.empty() || header.front() != '{') {
    return std::string("invalid safetensors header: not a JSON object");
  }
  auto parsed = parse_json_value(header);
  if (!parsed) return "invalid safetensors header: " + parsed.error().display();
  const Json& root = parsed.value();

  for (const auto& [name, value] : root.items()) {
    if (name == kMetadataKey) {
      if (!is_text_map(value)) {
        return std::string("invalid safetensors header: __metadata__ is not a map of texts");
      }
      continue;
    }
    if (!value.is_object()) return invalid(name, "is not an object");
    const auto dtype = value.find("dtype");
    const auto shape = value.find("shape");
    const auto offsets = value.find("data_offsets");
    // Each iterator is compared with end() before it is dereferenced; the order of the two tests
    // matters.
    if (dtype == value.end() || !dtype->is_string()) return invalid(name, "has no dtype");
    if (shape == value.end() || !shape->is_array()) return invalid(name, "has no shape");
    if (offsets == value.end() || !offsets->is_array() || offsets->size() != 2) {
      return invalid(name, "has no data_offsets pair");
    }
    Entry entry;
    entry.dtype = dtype->get<std::string>();
    const std::optional<std::size_t> size = element_size(entry.dtype);
    if (!size) return invalid(name, "has the unknown dtype " + entry.dtype);
    // Starts at one element, so an empty shape, a scalar, needs exactly one. F32 with shape [2, 3]
    // needs 4 * 2 * 3 = 24 bytes.
    std::optional<std::size_t> bytes_needed = *size;
    for (const Json& dimension : *shape) {
      const std::optional<std::size_t> extent = read_size(dimension);
      if (!extent) return invalid(name, "has a shape that is not a list of sizes");
      entry.shape.push_back(*extent);
      // After an overflow the value stays none while the remaining dimensions are still checked;
      // the comparison with the offsets below then rejects the tensor.
      if (bytes_needed) bytes_needed = checked_product(*bytes_needed, *extent);
    }
    const std::optional<std::size_t> begin = read_size((*offsets)[0]);
    const std::optional<std::size_t> end = read_size((*offsets)[1]);
    // begin <= end must be settled first, or the difference taken below would wrap.
    if (!begin || !end || *begin > *end) return invalid(name, "has invalid data_offsets");
    if (!bytes_needed || *bytes_needed != *end - *begin) {
      return invalid(name, "has data_offsets that do not match its dtype and shape");
    }
    entry.begin = *begin;
    entry.end = *end;
    file.entries_.emplace(name, std::move(entry));
  }

  // The spans must tile the data exactly, in offset order.
  std::vector<const Entry*> by_offset;
  // The pointers stay valid because entries_ is not changed while by_offset is in use.
  for (const auto& [name, entry] : file.entries_) by_offset.push_back(&entry);
  // Ties are ordered by end so that an empty tensor at [8, 8] comes before one at [8, 16]; the
  // other way round, covered would already be 16 and the empty one would be refused.
  std::sort(by_offset.begin(), by_offset.end(), [](const Entry* a, const Entry* b) {
    return a->begin != b->begin ? a->begin < b->begin : a->end < b->end;
  });
  std::size_t covered = 0;
  for (const Entry* entry : by_offset) {
    if (entry->begin != covered) {
      return std::string("invalid safetensors header: tensor data overlaps or leaves a gap");
    }
    covered = entry->end;
  }
  // This is also what bounds the offsets by the file: until here they were compared only with each
  // other, and now the last end equals the data size.
  if (covered != file.data_.size()) {
    return "invalid safetensors header: the tensors cover " + std::to_string(covered) +
           " bytes of data, the file holds " + std::to_string(file.data_.size());
  }

  // Floats are read in place where they are aligned; the rare file whose header length breaks
  // the alignment gets copies.
  for (auto& [name, entry] : file.entries_) {
    // Other dtypes need no copy, since tensor() refuses them.
    const char* start = file.data_.data() + entry.begin;
    if (entry.dtype != "F32" || reinterpret_cast<std::uintptr_t>(start) % alignof(float) == 0) {
      continue;
    }
    // The division is exact, because the span was matched with 4 bytes times the extents.
    entry.copy.resize((entry.end - entry.begin) / sizeof(float));
    std::memcpy(entry.copy.data(), start, entry.end - entry.begin);
  }
  return file;
}

// The values lie in the mapping or in the entry's copy, both held by this object, so the view must
// not outlive it.
base::Result<TensorView, std::string> SafetensorsFile::tensor(std::string_view name) const {
  const auto found = entries_.find(name);
  if (found == entries_.end()) return "cannot find tensor " + std::string(name);
  const Entry& entry = found->second;
  if (entry.dtype != "F32") {
    return "tensor " + std::string(name) + " has dtype " + entry.dtype + ", expected F32";
  }
  const std::size_t count = (entry.end - entry.begin) / sizeof(float);
  // A copy exists only for unaligned floats. An empty tensor has none either and takes the path
  // below with a count of 0, so nothing is read through the pointer.
  if (!entry.copy.empty()) return TensorView{entry.shape, {entry.copy.data(), count}};
  const auto* values = reinterpret_cast<const float*>(data_.data() + entry.begin);
  return TensorView{entry.shape, {values, count}};
}

}  // namespace tarvelin::semantic
