// One configured URL segment of a session: a row of `segments`. Rows are written field by field
// from the configuration's segments (insert_segment) and never read back.
#pragma once

#include <cstdint>
#include <string>

namespace tarvelin::storage {

struct SegmentRecord {
  std::int64_t id = 0;
  std::string name;
  std::string rule;  // the segment's URL pattern
  std::string crawl_session_id;
  std::string created_at;
};

}  // namespace tarvelin::storage
