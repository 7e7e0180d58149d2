// The HTTP client's error and the result type that carries it.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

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

  Kind kind() const noexcept { return kind_; }
  // The display text.
  const std::string& message() const noexcept { return message_; }
  // The guard's refusal behind a kGuard or kRedirect error.
  const std::optional<net_guard::GuardError>& guard() const noexcept { return guard_; }

 private:
  Kind kind_;
  std::string message_;
  std::optional<net_guard::GuardError> guard_;
};

// A value or the error that prevented it.
template <typename T>
class HttpResult {
 public:
  HttpResult(T value) : state_(std::move(value)) {}
  HttpResult(HttpError error) : state_(std::move(error)) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  // Unchecked access (asserted), which keeps std::get's exception type out of callers.
  T& value() & {
    assert(ok());
    return *std::get_if<0>(&state_);
  }
  const T& value() const& {
    assert(ok());
    return *std::get_if<0>(&state_);
  }
  T&& value() && {
    assert(ok());
    return std::move(*std::get_if<0>(&state_));
  }
  const HttpError& error() const& {
    assert(!ok());
    return *std::get_if<1>(&state_);
  }

 private:
  std::variant<T, HttpError> state_;
};

}  // namespace tarvelin::http
