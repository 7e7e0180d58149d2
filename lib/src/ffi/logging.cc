// The logging exports: the host's callback and the log file.
#include <optional>
#include <string_view>

#include "ffi/c_text.h"
#include "ffi/guard.h"
#include "quarnel/log/log_file_setting.h"
#include "quarnel/log/log_sink.h"
#include "tarvelin_lib.h"

extern "C" {

void set_logging_callback(LoggingCallback callback) {
  tarvelin::ffi::guarded([callback] { tarvelin::store_logging_callback(callback); });
}

bool set_log_file(const char* path) {
  return tarvelin::ffi::guarded(false, [path] {
    const std::optional<std::string_view> text = tarvelin::ffi::from_c_text(path);
    return text && tarvelin::set_log_file_setting(*text);
  });
}

}  // extern "C"
