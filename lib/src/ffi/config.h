// The configuration handle of the C interface. The header's opaque `struct CrawlConfig` is the
// core record itself, so exports can hand a host's handle straight to the crawl run.
#pragma once

#include <utility>

#include "quarnel/config/crawl_config.h"
#include "tarvelin_lib.h"

struct CrawlConfig : tarvelin::CrawlConfig {
  explicit CrawlConfig(tarvelin::CrawlConfig record) : tarvelin::CrawlConfig(std::move(record)) {}
};
