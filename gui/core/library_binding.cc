/*
 * Finds the library's exports by name through the dynamic loader and turns the texts it returns
 * into strings the program owns.
 */
#include "core/library_binding.h"

#include <dlfcn.h>

#include "tarvelin_lib.h"

namespace tarvelin::gui {

std::string TakeLibraryText(const LibraryBinding& library, char* text) {
  if (text == nullptr) return {};
  std::string copy(text);
  // The copy comes first, because `text` must not be read once the library has released it.
  if (auto free_text = lookup_as<decltype(::free_string)>(library, "free_string")) free_text(text);
  return copy;
}

std::unique_ptr<DlLibrary> DlLibrary::open_first(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      return std::unique_ptr<DlLibrary>(new DlLibrary(handle));
    }
  }
  return nullptr;
}

DlLibrary::~DlLibrary() { dlclose(handle_); }

void* DlLibrary::lookup(const char* name) const { return dlsym(handle_, name); }

}  // namespace tarvelin::gui
