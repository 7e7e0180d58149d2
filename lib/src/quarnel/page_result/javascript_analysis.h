// The JavaScript section of a page: its script elements and the hosts of third-party scripts.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvelin {

// One script element. Inline scripts have no url, integrity hash or crossorigin value.
struct ScriptInfo {
  std::optional<std::string> url;
  bool is_async = false;
  bool is_defer = false;
  std::optional<std::string> integrity_hash;
  std::optional<std::string> crossorigin;

  friend bool operator==(const ScriptInfo&, const ScriptInfo&) = default;
};

struct JavaScriptAnalysis {
  std::vector<ScriptInfo> scripts;  // external scripts in document order, then inline ones
  std::set<std::string> third_party_domains;
  // Scripts found but given no record, for want of room in the page's stored result; fitting
  // counts them with those it leaves out. Not stored.
  std::size_t scripts_not_built = 0;

  friend bool operator==(const JavaScriptAnalysis&, const JavaScriptAnalysis&) = default;
};

}  // namespace tarvelin
