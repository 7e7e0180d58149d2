// Ids of analysis sessions: 32 lower-case hexadecimal digits, which also name the session's
// transcript file.
#pragma once

#include <string>
#include <string_view>

namespace tarvelin::gui {

class IdSource {
 public:
  virtual ~IdSource() = default;
  virtual std::string NewSessionId() = 0;
};

// 16 random bytes from OpenSSL's generator, as hexadecimal digits.
class RandomIdSource : public IdSource {
 public:
  std::string NewSessionId() override;
};

// True for exactly 32 characters 0-9 and a-f: only such an id may name a file.
bool IsValidSessionId(std::string_view id);

}  // namespace tarvelin::gui
