/*
 * Gives the pages of one export distinct file names by trying ever longer candidates until one is
 * free. One object must serve the whole export, because the names handed out so far are its only
 * state; the order of the calls decides which page keeps the plain name.
 */
#include "quarnel/output/page_file_names.h"

#include "base/digest.h"
#include "base/unicode.h"
#include "quarnel/output/safe_names.h"

namespace tarvelin::output {

// Tests and reserves in one step.
bool PageFileNames::take(const std::string& name) {
  return taken_.insert(base::to_lower(name)).second;
}

std::string PageFileNames::assign(std::string_view url) {
  std::string plain = page_file_name(url, "");
  if (take(plain)) return plain;
  const std::string digest = base::sha256_hex(url);
  for (const std::size_t digits : {std::size_t{8}, std::size_t{16}}) {
    std::string name = plain + '_' + digest.substr(0, digits);
    if (take(name)) return name;
  }
  const std::string stem = plain + '_' + digest.substr(0, 16) + '_';
  for (std::size_t counter = 2;; ++counter) {
    std::string name = stem + std::to_string(counter);
    if (take(name)) return name;
  }
}

// The extension alone is refused, as its stem would be empty.
bool is_page_file_name(std::string_view name, std::string_view extension) {
  if (name.size() <= extension.size() || !name.ends_with(extension)) return false;
  const std::string_view stem = name.substr(0, name.size() - extension.size());
  return sanitize_file_name(stem) == stem;
}

}  // namespace tarvelin::output
