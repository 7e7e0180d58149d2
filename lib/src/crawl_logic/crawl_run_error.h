// The error a crawl run ends with, and the result type that carries it.
#pragma once

#include <string>

#include "base/result.h"

namespace tarvelin {

struct CrawlRunError {
  std::string message;  // the display text
};

template <typename T>
using CrawlRunResult = base::Result<T, CrawlRunError>;

}  // namespace tarvelin
