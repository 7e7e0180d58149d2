// The crawl export: runs one whole crawl on the calling thread.
#include "crawl_logic/crawl_run_task.h"
#include "ffi/config.h"
#include "ffi/guard.h"
#include "quarnel/log/log_facade.h"
#include "tarvelin_lib.h"

extern "C" {

void crawl(const CrawlConfig* config) {
  tarvelin::ffi::guarded([config] {
    if (config == nullptr) {
      tarvelin::log_record(tarvelin::LogLevel::kError, tarvelin::kCrawlEntryLogTarget,
                           "CrawlConfig is null");
      return;
    }
    tarvelin::guard_crawl_faults([config] { tarvelin::crawl_task(*config); });
  });
}

}  // extern "C"
