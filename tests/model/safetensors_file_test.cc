// The weights-file reader: tensors read back exactly, and every hostile header refused with a
// text, never read out of bounds.
#include "quarnel/model/safetensors_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/bert_model_fixture.h"
#include "support/temp_dir.h"

namespace tarvelin::model {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Builds weights files byte by byte, writes them to a temporary folder and checks what the reader
// makes of them. A file is an eight-byte header length, a JSON header and the raw tensor data, and
// the helpers join these so that one part can be wrong while the rest stays right. The fixture's
// open() saves the bytes and hands the path to the reader, which gives either an error text or a
// file whose tensors are looked up by name. A missing name or a dtype other than F32 is refused
// only at that lookup.
std::string length_prefix(std::uint64_t length) {
  std::string out(8, '\0');
  // The lowest byte goes first whatever the host's byte order: 100 becomes 0x64 followed by seven
  // zero bytes.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  return out;
}

// A file of `header` followed by `data`.
std::string file_bytes(const std::string& header, const std::string& data) {
  return length_prefix(header.size()) + header + data;
}

// Copies the floats as they lie in memory, so the bytes have the host's order and four of them
// make one value.
std::string floats(std::initializer_list<float> values) {
  return std::string(reinterpret_cast<const char*>(values.begin()), values.size() * sizeof(float));
}

class SafetensorsFileTest : public ::testing::Test {
 protected:
  // The name is the same on every call, so within one test each call writes to the same path.
  base::Result<SafetensorsFile, std::string> open(const std::string& bytes) {
    return SafetensorsFile::open(dir_.write("model.safetensors", bytes));
  }

  // GoogleTest builds a new fixture for each test, so each test starts with its own TempDir
  // object.
  testing::TempDir dir_;
};

TEST_F(SafetensorsFileTest, TensorsReadBackWithTheirShapes) {
  testing::Tensors tensors;
  tensors["a.weight"] = {{2, 3}, {1, 2, 3, 4, 5, 6}};
  tensors["b"] = {{1}, {-0.5f}};
  // A scalar has no dimensions. The product over an empty shape is 1, so it still holds one value.
  tensors["scalar"] = {{}, {7}};
  auto file = open(testing::safetensors_bytes(tensors));
  ASSERT_TRUE(file) << file.error();
  const auto a = file->tensor("a.weight");
  ASSERT_TRUE(a) << a.error();
  EXPECT_THAT(a->shape, ElementsAre(2u, 3u));
  EXPECT_THAT(std::vector<float>(a->values.begin(), a->values.end()),
              ElementsAre(1, 2, 3, 4, 5, 6));
  // The begin and end come from two separate lookups, so this is valid only because both results
  // view the same storage. If each lookup returned its own copy, the range would span two buffers.
  EXPECT_THAT(
      std::vector<float>(file->tensor("b")->values.begin(), file->tensor("b")->values.end()),
      ElementsAre(-0.5f));
  EXPECT_EQ(file->tensor("scalar")->values.size(), 1u);
  EXPECT_EQ(file->tensor("missing").error(), "cannot find tensor missing");
}

// A header whose length is not a multiple of four leaves the floats unaligned in the mapping;
// they are still read correctly.
TEST_F(SafetensorsFileTest, UnalignedDataIsReadCorrectly) {
  // The two trailing spaces are padding that JSON allows. They bring the header to 57 bytes, so
  // the data starts at byte 8 + 57 = 65, one past a multiple of four.
  const std::string header = R"({"t":{"dtype":"F32","shape":[3],"data_offsets":[0,12]}}  )";
  // Guards the test itself: an edit to the header that made its length a multiple of four would
  // leave the data aligned and the case untested.
  ASSERT_NE(header.size() % 4, 0u);
  auto file = open(file_bytes(header, floats({1.5f, -2.25f, 3})));
  ASSERT_TRUE(file) << file.error();
  const auto t = file->tensor("t");
  ASSERT_TRUE(t);
  EXPECT_THAT(std::vector<float>(t->values.begin(), t->values.end()), ElementsAre(1.5f, -2.25f, 3));
}

// An empty float tensor whose data would start off float alignment: nothing is copied (a copy
// of nothing passed a null buffer to memcpy) and it reads back empty, beside a full one.
TEST_F(SafetensorsFileTest, AnEmptyTensorAtAnUnalignedStartReadsBackEmpty) {
  // Both tensors start at offset 0, which is no overlap because the first covers no bytes. The
  // header is 110 bytes long, so the data starts at byte 118, two past a multiple of four.
  const std::string header = R"({"e":{"dtype":"F32","shape":[4,0],"data_offsets":[0,0]},)"
                             R"("t":{"dtype":"F32","shape":[2],"data_offsets":[0,8]}} )";
  ASSERT_NE(header.size() % 4, 0u);
  auto file = open(file_bytes(header, floats({0.5f, 2})));
  ASSERT_TRUE(file) << file.error();
  const auto empty = file->tensor("e");
  ASSERT_TRUE(empty) << empty.error();
  // The shape is kept as written, although its product is 0.
  EXPECT_THAT(empty->shape, ElementsAre(4u, 0u));
  EXPECT_TRUE(empty->values.empty());
  const auto full = file->tensor("t");
  ASSERT_TRUE(full);
  EXPECT_THAT(std::vector<float>(full->values.begin(), full->values.end()), ElementsAre(0.5f, 2));
}

// A header that lists more tensors than any model holds is refused at the first one too many,
// before the rest is read; so is a tensor of more dimensions than a model uses.
TEST_F(SafetensorsFileTest, MoreTensorsOrDimensionsThanAModelHoldsAreRefused) {
  // Makes a header of `count` tensors with no elements, so the file needs no data however many are
  // listed.
  const auto empty_tensors = [](std::size_t count) {
    std::string header = "{";
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) header += ',';
      header += "\"t" + std::to_string(i) + R"(":{"dtype":"F32","shape":[0],"data_offsets":[0,0]})";
    }
    return header + "}";
  };
  // The limit is inclusive: exactly 10000 tensors still open.
  ASSERT_TRUE(open(file_bytes(empty_tensors(10'000), "")));
  // The text after the closing brace is not valid JSON. Getting the limit's message instead of a
  // syntax error shows that reading stopped at tensor 10001.
  auto many = open(file_bytes(empty_tensors(10'001) + "garbage", ""));
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error(), "invalid safetensors header: it lists more than 10000 tensors");

  // Nine dimensions of 1 still make one float, which matches the four data bytes, so the number of
  // dimensions is the only fault. Eight are accepted below.
  auto deep = open(file_bytes(
      R"({"t":{"dtype":"F32","shape":[1,1,1,1,1,1,1,1,1],"data_offsets":[0,4]}})", floats({1})));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), "invalid safetensors header: tensor t has more than 8 dimensions");
  EXPECT_TRUE(open(file_bytes(R"({"t":{"dtype":"F32","shape":[1,1,1,1,1,1,1,1],)"
                              R"("data_offsets":[0,4]}})",
                              floats({1}))));
}

TEST_F(SafetensorsFileTest, OtherElementTypesAreKnownButNotFloats) {
  const std::string header =
      R"({"h":{"dtype":"F16","shape":[2],"data_offsets":[0,4]},"__metadata__":{"format":"pt"}})";
  // Two F16 elements take two bytes each, so the span of four matches and the file opens. The
  // __metadata__ entry is a map of texts and is not taken for a tensor.
  auto file = open(file_bytes(header, std::string(4, '\0')));
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->tensor("h").error(), "tensor h has dtype F16, expected F32");
}

TEST_F(SafetensorsFileTest, HostileFilesAreRefused) {
  // Room for exactly one F32, so a case with shape [1] and offsets [0,4] fails only for the fault
  // its name gives.
  const std::string four = std::string(4, '\0');
  // Several cases aim at arithmetic that wraps. A length of 2^64 - 1 plus the 8 prefix bytes would
  // wrap to 7. The shape 2^32 x 2^32 x 4 would wrap to 0 and so match its empty span. The huge
  // offsets differ by exactly 1, which fits one U8, so only the check that tensors follow on from
  // each other catches them.
  const struct {
    const char* name;
    // Held as a std::string because the length prefix contains zero bytes, at which a C string
    // would end.
    std::string bytes;
    const char* error;
  } cases[] = {
      {"empty", "", "not a safetensors file: too short"},
      {"short length", std::string(7, '\0'), "not a safetensors file: too short"},
      {"huge header length", length_prefix(std::uint64_t{1} << 62) + "{}",
       "its length 4611686018427387904 exceeds the limit of 104857600 bytes"},
      {"length past the end", length_prefix(100) + "{}", "runs past the end of the file"},
      {"length wraps", length_prefix(~std::uint64_t{0}) + "{}", "exceeds the limit"},
      {"not an object", file_bytes("[1]", ""), "not a JSON object"},
      {"broken JSON", file_bytes("{\"a\":", ""), "invalid safetensors header: EOF"},
      {"deep nesting",
       file_bytes("{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}", ""),
       "recursion limit"},
      {"metadata not texts", file_bytes(R"({"__metadata__":{"a":1}})", ""),
       "__metadata__ is not a map of texts"},
      {"tensor not an object", file_bytes(R"({"t":5})", ""), "tensor t is not an object"},
      {"no dtype", file_bytes(R"({"t":{"shape":[1],"data_offsets":[0,4]}})", four),
       "tensor t has no dtype"},
      {"unknown dtype",
       file_bytes(R"({"t":{"dtype":"F31","shape":[1],"data_offsets":[0,4]}})", four),
       "tensor t has the unknown dtype F31"},
      {"negative dimension",
       file_bytes(R"({"t":{"dtype":"F32","shape":[-1],"data_offsets":[0,4]}})", four),
       "tensor t has a shape that is not a list of sizes"},
      {"fractional dimension",
       file_bytes(R"({"t":{"dtype":"F32","shape":[1.5],"data_offsets":[0,4]}})", four),
       "tensor t has a shape that is not a list of sizes"},
      {"one offset", file_bytes(R"({"t":{"dtype":"F32","shape":[1],"data_offsets":[0]}})", four),
       "tensor t has no data_offsets pair"},
      {"reversed offsets",
       file_bytes(R"({"t":{"dtype":"F32","shape":[0],"data_offsets":[4,0]}})", four),
       "tensor t has invalid data_offsets"},
      {"span and shape disagree",
       file_bytes(R"({"t":{"dtype":"F32","shape":[2],"data_offsets":[0,4]}})", four),
       "tensor t has data_offsets that do not match its dtype and shape"},
      {"shape overflows",
       file_bytes(R"({"t":{"dtype":"F32","shape":[4294967296,4294967296,4],"data_offsets":[0,0]}})",
                  ""),
       "tensor t has data_offsets that do not match its dtype and shape"},
      {"offset past the data",
       file_bytes(R"({"t":{"dtype":"F32","shape":[2],"data_offsets":[0,8]}})", four),
       "the tensors cover 8 bytes of data, the file holds 4"},
      {"huge offsets",
       file_bytes(
           R"({"t":{"dtype":"U8","shape":[1],"data_offsets":[18446744073709551614,18446744073709551615]}})",
           ""),
       "tensor data overlaps or leaves a gap"},
      {"overlap",
       file_bytes(R"({"a":{"dtype":"F32","shape":[1],"data_offsets":[0,4]},)"
                  R"("b":{"dtype":"F32","shape":[1],"data_offsets":[0,4]}})",
                  four),
       "tensor data overlaps or leaves a gap"},
      {"gap", file_bytes(R"({"a":{"dtype":"F32","shape":[1],"data_offsets":[4,8]}})", four + four),
       "tensor data overlaps or leaves a gap"},
      {"trailing data",
       file_bytes(R"({"a":{"dtype":"F32","shape":[1],"data_offsets":[0,4]}})", four + "x"),
       "the tensors cover 4 bytes of data, the file holds 5"},
  };
  for (const auto& c : cases) {
    auto file = open(c.bytes);
    ASSERT_FALSE(file) << c.name;
    // Only part of the message is compared, so a case can leave out a prefix or the JSON parser's
    // own details.
    EXPECT_THAT(file.error(), HasSubstr(c.error)) << c.name;
  }
}

TEST_F(SafetensorsFileTest, DirectoryAndMissingFileAreRefused) {
  // Calls the reader directly, since the fixture's open() would first write a regular file.
  auto directory = SafetensorsFile::open(dir_.path());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error(), "cannot map " + dir_.path().string() + ": not a regular file");
  auto missing = SafetensorsFile::open(dir_.file("none"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "cannot map " + dir_.file("none").string() + ": No such file or directory");
}

}  // namespace
}  // namespace tarvelin::model
