/*
 * Joins the clock's seconds to a UUID's first six characters, which precede its hyphens.
 */
#include "quarnel/storage/crawl_session_id.h"

#include "base/random.h"
#include "base/time.h"

namespace tarvelin::storage {

std::string new_crawl_session_id() {
  return std::to_string(base::unix_seconds_now()) + "-" + base::uuid_v4().substr(0, 6);
}

}  // namespace tarvelin::storage
