// The bytes an entry of a page result takes in its stored text: a JSON string, or a record as
// its section writes it, followed by the comma that separates it from the next entry. Used to
// fit a page's result to the room it has.
#pragma once

#include <cstdint>
#include <string_view>

#include "quarnel/issues/warning_output.h"
#include "quarnel/page_result/accessibility_result.h"
#include "quarnel/page_result/css_analysis.h"
#include "quarnel/page_result/javascript_analysis.h"
#include "quarnel/page_result/link_info.h"
#include "quarnel/page_result/structured_data_analysis.h"

namespace tarvelin {

// The string as written: quoted, escaped, ill-formed UTF-8 replaced.
std::uint64_t stored_string_size(std::string_view text);

std::uint64_t stored_size(const WarningOutput& issue);
std::uint64_t stored_size(const LinkInfo& link);
std::uint64_t stored_size(const AccessibilityViolation& violation);
std::uint64_t stored_size(const ScriptInfo& script);
std::uint64_t stored_size(const StylesheetInfo& stylesheet);
std::uint64_t stored_size(const JsonLdItem& item);
std::uint64_t stored_size(const MicrodataItem& item);
std::uint64_t stored_size(const RdfaItem& item);

}  // namespace tarvelin
