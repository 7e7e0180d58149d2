// A stand-in for the TLS certificate check of page analyses in tests whose https pages are
// made up: it reads nothing over the network and finds no certificate.
#pragma once

#include <optional>
#include <string_view>

#include "quarnel/analyzers/security_analyzer_certificate.h"

namespace tarvelin {

inline CertificateCheckResult offline_certificate_check(std::string_view /*url*/) {
  return std::optional<SslCertificate>();
}

}  // namespace tarvelin
