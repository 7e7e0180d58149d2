// Where a writer sends text: a report file, or a string for a text built in memory.
#pragma once

#include <string>
#include <string_view>

namespace tarvelin::output {

class TextSink {
 public:
  virtual void write(std::string_view text) = 0;
  virtual void write(char c) = 0;

 protected:
  ~TextSink() = default;
};

class StringSink final : public TextSink {
 public:
  explicit StringSink(std::string& out) noexcept : out_(out) {}
  void write(std::string_view text) override { out_.append(text); }
  void write(char c) override { out_ += c; }

 private:
  std::string& out_;
};

}  // namespace tarvelin::output
