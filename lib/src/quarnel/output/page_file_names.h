// The file names of the pages of one export, made from their URLs. A name stays readable (the
// sanitised URL, cut to 200 characters) and the same every time the session is exported, and
// no two pages of one export share a file: when a page's name is already taken, it gets a
// short suffix from its URL's SHA-256. Names are compared ignoring letter case, so the files
// stay apart on file systems that ignore it too.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace tarvelin::output {

class PageFileNames {
 public:
  // The name, without extension, of the file of the next page of the export, at `url`: its
  // plain name when that is free; else the plain name, "_" and the first 8 hex digits of the
  // URL's SHA-256; else 16 digits; else those followed by "_2", "_3", ... The same URL met
  // twice gets two names.
  std::string assign(std::string_view url);

 private:
  bool take(const std::string& name);

  std::unordered_set<std::string> taken_;  // lower-cased
};

// Whether `name` has the form of a page file's name with `extension`: a name PageFileNames could
// assign (not empty, and left as it is by sanitising) followed by the extension.
bool is_page_file_name(std::string_view name, std::string_view extension);

}  // namespace tarvelin::output
