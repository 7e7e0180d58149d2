#include "quarnel/model/safetensors_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/json/json_text_reader.h"

namespace tarvelin::model {
namespace {

constexpr std::size_t kLengthBytes = 8;
// The format's own bound on the header; a larger one is not a weights file.
constexpr std::uint64_t kMaxHeaderBytes = 100 * 1024 * 1024;
constexpr std::string_view kMetadataKey = "__metadata__";
// Far more tensors, and dimensions per tensor, than a BERT-style model holds (the sentence
// model has 199 tensors of one or two dimensions). The header is read member by member and
// refused at the first one past the bound, so a header of a million empty tensors costs
// neither the memory nor the time of reading them all.
constexpr std::size_t kMaxTensors = 10'000;
constexpr std::size_t kMaxDimensions = 8;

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

// a * b, or none when it overflows.
std::optional<std::size_t> checked_product(std::size_t a, std::size_t b) {
  std::size_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}

// A header that is well-formed JSON but not a weights file's; its text is the reason.
struct Refusal {
  std::string text;
};

[[noreturn]] void refuse(std::string_view name, std::string_view what) {
  throw Refusal{"invalid safetensors header: tensor " + std::string(name) + " " +
                std::string(what)};
}

// A number that is a size, or none for any other value (which is skipped).
std::optional<std::size_t> read_size(JsonTextReader& reader) {
  const char c = reader.peek_value();
  if (c != '-' && (c < '0' || c > '9')) {
    reader.skip_value();
    return std::nullopt;
  }
  const nlohmann::json value = reader.read_value();
  if (!value.is_number_unsigned()) return std::nullopt;
  const auto number = value.get<std::uint64_t>();
  if (number > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  return static_cast<std::size_t>(number);
}

// The members of one tensor's object as they were written, checked once it is closed.
struct TensorFields {
  std::optional<std::string> dtype;
  bool shape_is_list = false;
  std::vector<std::optional<std::size_t>> shape;
  bool offsets_is_list = false;
  std::vector<std::optional<std::size_t>> offsets;  // at most three are kept
};

void read_sizes(JsonTextReader& reader, std::vector<std::optional<std::size_t>>& sizes,
                std::size_t keep, std::string_view name, bool refuse_more) {
  reader.begin_array();
  for (bool first = true; reader.next_element(first); first = false) {
    if (sizes.size() == keep) {
      if (refuse_more) refuse(name, "has more than " + std::to_string(keep) + " dimensions");
      reader.skip_value();
      continue;
    }
    sizes.push_back(read_size(reader));
  }
}

TensorFields read_tensor_fields(JsonTextReader& reader, std::string_view name) {
  TensorFields fields;
  if (reader.peek_value() != '{') {
    reader.skip_value();
    refuse(name, "is not an object");
  }
  reader.begin_object();
  for (bool first = true; reader.next_member(first); first = false) {
    const std::string member = reader.member_name();
    const char c = reader.peek_value();
    if (member == "dtype" && c == '"') {
      fields.dtype = reader.read_string();
    } else if (member == "shape" && c == '[') {
      fields.shape_is_list = true;
      fields.shape.clear();
      read_sizes(reader, fields.shape, kMaxDimensions, name, true);
    } else if (member == "data_offsets" && c == '[') {
      fields.offsets_is_list = true;
      fields.offsets.clear();
      read_sizes(reader, fields.offsets, 3, name, false);
    } else {
      // A member of another type counts as missing, as does a later one of the wrong type.
      if (member == "dtype") fields.dtype.reset();
      if (member == "shape") fields.shape_is_list = false;
      if (member == "data_offsets") fields.offsets_is_list = false;
      reader.skip_value();
    }
  }
  return fields;
}

void read_metadata(JsonTextReader& reader) {
  const auto refused = [] {
    throw Refusal{"invalid safetensors header: __metadata__ is not a map of texts"};
  };
  if (reader.peek_value() != '{') {
    reader.skip_value();
    refused();
  }
  reader.begin_object();
  for (bool first = true; reader.next_member(first); first = false) {
    reader.member_name();
    if (reader.peek_value() != '"') {
      reader.skip_value();
      refused();
    }
    reader.read_string();
  }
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
  for (std::size_t i = 0; i < kLengthBytes; ++i) {
    header_length |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  if (header_length > kMaxHeaderBytes) {
    return "invalid safetensors header: its length " + std::to_string(header_length) +
           " exceeds the limit of " + std::to_string(kMaxHeaderBytes) + " bytes";
  }
  if (header_length > bytes.size() - kLengthBytes) {
    return "invalid safetensors header: its length " + std::to_string(header_length) +
           " runs past the end of the file";
  }
  const std::string_view header = bytes.substr(kLengthBytes, header_length);
  file.data_ = bytes.substr(kLengthBytes + header_length);

  if (header.empty() || header.front() != '{') {
    return std::string("invalid safetensors header: not a JSON object");
  }
  // The checks of one tensor, in the order their refusals are reported.
  const auto entry_of = [](const TensorFields& fields, std::string_view name) {
    if (!fields.dtype) refuse(name, "has no dtype");
    if (!fields.shape_is_list) refuse(name, "has no shape");
    if (!fields.offsets_is_list || fields.offsets.size() != 2) {
      refuse(name, "has no data_offsets pair");
    }
    Entry entry;
    entry.dtype = *fields.dtype;
    const std::optional<std::size_t> size = element_size(entry.dtype);
    if (!size) refuse(name, "has the unknown dtype " + entry.dtype);
    std::optional<std::size_t> bytes_needed = *size;
    for (const std::optional<std::size_t>& extent : fields.shape) {
      if (!extent) refuse(name, "has a shape that is not a list of sizes");
      entry.shape.push_back(*extent);
      if (bytes_needed) bytes_needed = checked_product(*bytes_needed, *extent);
    }
    const std::optional<std::size_t> begin = fields.offsets[0];
    const std::optional<std::size_t> end = fields.offsets[1];
    if (!begin || !end || *begin > *end) refuse(name, "has invalid data_offsets");
    if (!bytes_needed || *bytes_needed != *end - *begin) {
      refuse(name, "has data_offsets that do not match its dtype and shape");
    }
    entry.begin = *begin;
    entry.end = *end;
    return entry;
  };
  try {
    const JsonReadResult<bool> read = read_json_text<bool>(header, [&](JsonTextReader& reader) {
      reader.begin_object();
      std::size_t tensors = 0;
      for (bool first = true; reader.next_member(first); first = false) {
        std::string name = reader.member_name();
        if (name == kMetadataKey) {
          read_metadata(reader);
          continue;
        }
        if (++tensors > kMaxTensors) {
          throw Refusal{"invalid safetensors header: it lists more than " +
                        std::to_string(kMaxTensors) + " tensors"};
        }
        Entry entry = entry_of(read_tensor_fields(reader, name), name);
        file.entries_.insert_or_assign(std::move(name), std::move(entry));
      }
      return true;
    });
    if (!read) return "invalid safetensors header: " + read.error().display();
  } catch (const Refusal& refusal) {
    return refusal.text;
  }

  // The spans must tile the data exactly, in offset order.
  std::vector<const Entry*> by_offset;
  for (const auto& [name, entry] : file.entries_) by_offset.push_back(&entry);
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
  if (covered != file.data_.size()) {
    return "invalid safetensors header: the tensors cover " + std::to_string(covered) +
           " bytes of data, the file holds " + std::to_string(file.data_.size());
  }

  // Floats are read in place where they are aligned; the rare file whose header length breaks
  // the alignment gets copies.
  for (auto& [name, entry] : file.entries_) {
    const char* start = file.data_.data() + entry.begin;
    if (entry.dtype != "F32" || entry.begin == entry.end ||
        reinterpret_cast<std::uintptr_t>(start) % alignof(float) == 0) {
      continue;
    }
    entry.copy.resize((entry.end - entry.begin) / sizeof(float));
    std::memcpy(entry.copy.data(), start, entry.end - entry.begin);
  }
  return file;
}

base::Result<TensorView, std::string> SafetensorsFile::tensor(std::string_view name) const {
  const auto found = entries_.find(name);
  if (found == entries_.end()) return "cannot find tensor " + std::string(name);
  const Entry& entry = found->second;
  if (entry.dtype != "F32") {
    return "tensor " + std::string(name) + " has dtype " + entry.dtype + ", expected F32";
  }
  const std::size_t count = (entry.end - entry.begin) / sizeof(float);
  if (count == 0) return TensorView{entry.shape, {}};
  if (!entry.copy.empty()) return TensorView{entry.shape, {entry.copy.data(), count}};
  const auto* values = reinterpret_cast<const float*>(data_.data() + entry.begin);
  return TensorView{entry.shape, {values, count}};
}

}  // namespace tarvelin::model
