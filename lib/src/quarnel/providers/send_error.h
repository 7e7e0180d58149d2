// How a provider request fails, and the result of a provider's send step.
#pragma once

#include <string>

#include "base/result.h"
#include "quarnel/page_result/ai_analysis.h"

namespace tarvelin {

struct SendError {
  enum class Kind {
    kPermanent,  // retrying cannot help: the request or the reply is wrong
    kTransient,  // the last attempt of a send whose retry budget ran out
  };

  Kind kind;
  std::string message;
};

using SendResult = base::Result<AiAnalysis, SendError>;

inline SendError permanent_error(std::string message) {
  return SendError{SendError::Kind::kPermanent, std::move(message)};
}

inline SendError transient_error(std::string message) {
  return SendError{SendError::Kind::kTransient, std::move(message)};
}

}  // namespace tarvelin
