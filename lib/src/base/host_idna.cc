// Domain to ASCII: UTS 46 through ICU, with an ASCII fast path.
#include <unicode/uidna.h>

#include <memory>

#include "base/host.h"

namespace tarvelin::base {
namespace {

struct UidnaCloser {
  void operator()(UIDNA* idna) const noexcept { uidna_close(idna); }
};

// Nontransitional UTS 46 with the Bidi and ContextJ checks and without STD3 rules. Built once;
// ICU allows concurrent use of one UIDNA.
const UIDNA* uts46() {
  static const std::unique_ptr<UIDNA, UidnaCloser> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* handle =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return std::unique_ptr<UIDNA, UidnaCloser>(U_SUCCESS(status) ? handle : nullptr);
  }();
  return idna.get();
}

// Errors that ICU reports but that URLs accept: hyphen placement (CheckHyphens is off) and
// label or name lengths (VerifyDnsLength is off).
constexpr std::uint32_t kAcceptedErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// ASCII without any label starting with "xn--": UTS 46 only lower-cases such a name.
bool needs_idna(std::string_view domain) noexcept {
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  std::size_t start = 0;
  while (start <= domain.size()) {
    if (domain.size() - start >= 4 && ascii_lower(domain[start]) == 'x' &&
        ascii_lower(domain[start + 1]) == 'n' && domain[start + 2] == '-' &&
        domain[start + 3] == '-') {
      return true;
    }
    const std::size_t dot = domain.find('.', start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string result;
  if (!needs_idna(domain)) {
    result.resize(domain.size());
    for (std::size_t i = 0; i < domain.size(); ++i) result[i] = ascii_lower(domain[i]);
  } else {
    const UIDNA* idna = uts46();
    if (idna == nullptr || domain.size() > INT32_MAX / 4) return std::nullopt;
    result.resize(domain.size() * 2 + 16);
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      const int32_t length = uidna_nameToASCII_UTF8(
          idna, domain.data(), static_cast<int32_t>(domain.size()), result.data(),
          static_cast<int32_t>(result.size()), &info, &status);
      if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
        result.resize(static_cast<std::size_t>(length));
        continue;
      }
      if (U_FAILURE(status) || (info.errors & ~kAcceptedErrors) != 0) return std::nullopt;
      result.resize(static_cast<std::size_t>(length));
      break;
    }
  }
  if (result.empty()) return std::nullopt;
  return result;
}

}  // namespace tarvelin::base
