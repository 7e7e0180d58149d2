// One page as the JSON writers write it: "url", "status_code", "crawl_timestamp" and each
// stored output that reads as JSON, under its name, the names in byte order. A later output of
// a name replaces an earlier one, and an output named like a page field replaces the field.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "quarnel/output/generators/stored_json.h"
#include "quarnel/output/generators/stored_json_writer.h"
#include "quarnel/output/page_with_outputs.h"
#include "quarnel/output/text_sink.h"

namespace tarvelin::output {

class PageObject {
 public:
  struct Member {
    std::string_view name;
    const CanonicalJson* output = nullptr;  // null for the page's own fields
  };

  // Reads the page's outputs; `entry` must outlive the object.
  explicit PageObject(const PageWithOutputs& entry);
  PageObject(const PageObject&) = delete;
  PageObject& operator=(const PageObject&) = delete;

  const std::vector<Member>& members() const noexcept { return members_; }

  // Writes the value of `member`: a page field, or the output as the JSON library would.
  void write_value(const Member& member, JsonStyle style, TextSink& out) const;
  // Writes the whole object.
  void write(JsonStyle style, TextSink& out) const;

 private:
  const PageWithOutputs& entry_;
  std::vector<CanonicalJson> outputs_;
  std::vector<Member> members_;
};

}  // namespace tarvelin::output
