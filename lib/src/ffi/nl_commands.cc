// The natural-language command entry: a free request in, its command intent as JSON out.
#include "ffi/c_text.h"
#include "ffi/guard.h"
#include "quarnel/nl_commands/nl_command_interpreter.h"
#include "tarvelin_lib.h"

extern "C" {

char* interpret_nl_command_ffi(const char* prompt) {
  return tarvelin::ffi::guarded<char*>(nullptr, [&]() -> char* {
    const auto text = tarvelin::ffi::from_c_text(prompt);
    if (!text) return nullptr;
    const auto result = tarvelin::nl_commands::interpret_nl_command(*text);
    return tarvelin::ffi::to_c_text(tarvelin::nl_commands::serialize_nl_command_result(result));
  });
}

}  // extern "C"
