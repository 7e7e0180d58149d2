// get_version and the release function for every text the library returns.
#include <cstdlib>

#include "base/version.h"
#include "ffi/c_text.h"
#include "tarvelin_lib.h"

extern "C" {

void free_string(char* text) { std::free(text); }

void crawl_config_free_string(char* text) { std::free(text); }

char* get_version(void) { return tarvelin::ffi::to_c_text(tarvelin::kLibraryVersion); }

}  // extern "C"
