// The kinds of request in words that the console may carry out, each written with words of its
// own.
#pragma once

namespace tarvelin::gui {

enum class RequestKind {
  kCrawl,         // crawls an address
  kSpeed,         // sets how many requests run at once
  kPacing,        // sets the delay between requests
  kAiModel,       // chooses a provider's model
  kSafety,        // switches a safety or scope flag on
  kOutputFormat,  // chooses the output type
  kExport,        // exports the latest crawl
};

}  // namespace tarvelin::gui
