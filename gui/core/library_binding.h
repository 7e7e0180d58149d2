// The analysis library as the program sees it: exports looked up by name when a command needs
// them, so a library without an export still loads and only that command reports it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tarvelin::gui {

class LibraryBinding {
 public:
  virtual ~LibraryBinding() = default;
  // The export's address, or null when the library has no export of that name.
  virtual void* lookup(const char* name) const = 0;
};

// The export typed as the declaration `Fn` from the library's header, e.g.
// `lookup_as<decltype(::get_version)>(library, "get_version")`; null when missing.
template <typename Fn>
Fn* lookup_as(const LibraryBinding& library, const char* name) {
  return reinterpret_cast<Fn*>(library.lookup(name));
}

// A text the library returned, copied out and released with the library's free_string; empty
// for null. Callers check for free_string first where a missing one must stop them.
std::string TakeLibraryText(const LibraryBinding& library, char* text);

// The shared library loaded with dlopen and unloaded when this object goes.
class DlLibrary : public LibraryBinding {
 public:
  // The first of `paths` that loads (a path with a slash but no leading one is relative to
  // the current directory); null when none does.
  static std::unique_ptr<DlLibrary> open_first(const std::vector<std::string>& paths);

  ~DlLibrary() override;
  DlLibrary(const DlLibrary&) = delete;
  DlLibrary& operator=(const DlLibrary&) = delete;

  void* lookup(const char* name) const override;

 private:
  explicit DlLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace tarvelin::gui
