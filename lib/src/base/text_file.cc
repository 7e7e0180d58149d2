#include "base/text_file.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/utf8.h"

namespace tarvelin::base {
namespace {

TextFileError from_errno() {
  return TextFileError{std::generic_category().message(errno != 0 ? errno : EIO)};
}

}  // namespace

Result<std::string, TextFileError> read_utf8_file(const std::filesystem::path& path) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return from_errno();
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return from_errno();
  if (!is_valid_utf8(text)) return TextFileError{"stream did not contain valid UTF-8"};
  return text;
}

}  // namespace tarvelin::base
