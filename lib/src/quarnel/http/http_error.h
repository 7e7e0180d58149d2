// The HTTP client's error and the result type that carries it.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/result.h"
#include "quarnel/net_guard/guard_error.h"

namespace tarvelin::http {

class HttpError {
 public:
  enum class Kind {
    kBuilder,   // the client could not be built
    kRequest,   // no answer: bad URL, name lookup, connection, TLS, protocol
    kTimeout,   // the request's time-out ran out before the answer's head
    kGuard,     // the network guard refused the URL, a name or an address
    kRedirect,  // the redirect policy stopped the chain
    kBody,      // the head arrived but reading the body failed
  };

  HttpError(Kind kind, std::string message, std::optional<net_guard::GuardError> guard = {})
      : kind_(kind), message_(std::move(message)), guard_(std::move(guard)) {}

  // A request that got no answer because the process had no descriptor free for it, and none
  // came free within the longest wait its client allows.
  static HttpError for_want_of_descriptors(std::string message) {
    HttpError error(Kind::kRequest, std::move(message));
    error.for_want_of_ = Want::kDescriptors;
    return error;
  }
  // A request that got no answer because a thread it needed (its name lookup's) could not start,
  // and none could within the longest wait its client allows.
  static HttpError for_want_of_threads(std::string message) {
    HttpError error(Kind::kRequest, std::move(message));
    error.for_want_of_ = Want::kThreads;
    return error;
  }

  Kind kind() const noexcept { return kind_; }
  // The display text.
  const std::string& message() const noexcept { return message_; }
  // The guard's refusal behind a kGuard or kRedirect error.
  const std::optional<net_guard::GuardError>& guard() const noexcept { return guard_; }
  // Whether it is a for_want_of_descriptors error.
  bool is_descriptor_shortage() const noexcept { return for_want_of_ == Want::kDescriptors; }
  // Whether it is a for_want_of_threads error.
  bool is_thread_shortage() const noexcept { return for_want_of_ == Want::kThreads; }
  // Whether the process lacked what the request needed, descriptors or a thread, for as long as
  // its client waits: the failure says nothing of the request's URL.
  bool is_shortage() const noexcept { return for_want_of_ != Want::kNothing; }

 private:
  Kind kind_;
  std::string message_;
  std::optional<net_guard::GuardError> guard_;
  enum class Want { kNothing, kDescriptors, kThreads };
  Want for_want_of_ = Want::kNothing;
};

// A value or the HTTP error that prevented it.
template <typename T>
using HttpResult = base::Result<T, HttpError>;

}  // namespace tarvelin::http
