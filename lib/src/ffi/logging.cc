// The logging exports: the host's callback and the log file.
#include <optional>
#include <string_view>

#include "ffi/c_text.h"
#include "quarnel/log/log_file_setting.h"
#include "quarnel/log/log_sink.h"
#include "tarvelin_lib.h"

extern "C" {

void set_logging_callback(LoggingCallback callback) {
  try {
    tarvelin::store_logging_callback(callback);
  } catch (...) {
  }
}

bool set_log_file(const char* path) {
  try {
    const std::optional<std::string_view> text = tarvelin::ffi::from_c_text(path);
    if (!text) return false;
    return tarvelin::set_log_file_setting(*text);
  } catch (...) {
    return false;
  }
}

}  // extern "C"
