// Crawl session ids.
#pragma once

#include <string>

namespace tarvelin::storage {

// A fresh session id: the current Unix time in whole seconds, a hyphen, and the first six
// characters of a random version-4 UUID (six lower-case hex digits), as "1767225600-3fa9c1".
std::string new_crawl_session_id();

}  // namespace tarvelin::storage
