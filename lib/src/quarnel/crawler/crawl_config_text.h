// The crawl configuration text that every page row of a crawl records.
#pragma once

#include <cstdint>
#include <string>

namespace tarvelin::crawler {

// Compact JSON with exactly the members "concurrent_requests" and "disable_external_links", in
// this order: {"concurrent_requests":20,"disable_external_links":false}.
std::string crawl_config_text(std::uint64_t concurrent_requests, bool disable_external_links);

}  // namespace tarvelin::crawler
