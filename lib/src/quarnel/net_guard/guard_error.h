// Why the network guard refused a URL, a name or a redirect.
#pragma once

#include <optional>
#include <string>

#include "quarnel/net_guard/ip_address.h"

namespace tarvelin::net_guard {

class GuardError {
 public:
  enum class Kind { kScheme, kForbiddenAddress, kUnresolvable, kInvalidUrl, kTooManyRedirects };

  static GuardError scheme(std::string scheme);
  static GuardError forbidden_address(std::string host, IpAddress ip);
  static GuardError unresolvable(std::string name);
  static GuardError invalid_url(std::string url);
  static GuardError too_many_redirects();

  Kind kind() const noexcept { return kind_; }
  // The scheme, the host, the name or the URL text the error names; empty for too many
  // redirects.
  const std::string& subject() const noexcept { return subject_; }
  // The refused address of kForbiddenAddress.
  const std::optional<IpAddress>& ip() const noexcept { return ip_; }

  std::string display_text() const;

  friend bool operator==(const GuardError&, const GuardError&) = default;

 private:
  GuardError(Kind kind, std::string subject, std::optional<IpAddress> ip = std::nullopt)
      : kind_(kind), subject_(std::move(subject)), ip_(ip) {}

  Kind kind_;
  std::string subject_;
  std::optional<IpAddress> ip_;
};

// What a check of the guard gives: nothing when it passes, else the refusal.
using GuardCheck = std::optional<GuardError>;

}  // namespace tarvelin::net_guard
