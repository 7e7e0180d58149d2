/*
 * Holds the computed sizes of stored entries to the bytes that the compact JSON writers really
 * produce, plus one for a separating comma. Every sample text is tried as a bare string, then
 * inside issues, links and accessibility violations, with optional parts first missing or empty
 * and then filled. A change to one of these writers therefore needs the matching change in its
 * size function.
 */
#include "quarnel/page_result/stored_size.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/json/json_text_writer.h"
#include "quarnel/issues/warning_json.h"
#include "quarnel/page_result/link_info_json.h"
#include "quarnel/page_result/page_output_sections_json.h"

namespace tarvelin {
namespace {

// Texts whose written form differs from their bytes: quotes, backslashes, short and long
// control escapes, ill-formed UTF-8, and UTF-8 that stays as it is.
const std::vector<std::string> kTexts = {"",
                                         "plain",
                                         "say \"hi\"\\",
                                         "tab\there\nline\x01\x1f",
                                         "bad \xff\xfe\xc3 end",
                                         "caf\xc3\xa9 \xe2\x82\xac"};

// Write is any callable taking the writer first and the entry second; serialize_link_info has them
// the other way round and is wrapped in a lambda below.
template <typename Entry, typename Write>
std::uint64_t written(const Entry& entry, Write write) {
  JsonTextWriter writer(JsonLayout::kCompact);
  write(writer, entry);
  return writer.text().size() + 1;  // and the comma before the next entry
}

TEST(StoredSize, IsTheWrittenSizeOfEachEntry) {
  for (const std::string& text : kTexts) {
    // Names the sample text in any failure of this round.
    SCOPED_TRACE(text);
    // Escapes make the written form longer than the bytes: the third sample has 9 bytes, and its
    // two quotes and one backslash gain a backslash each.
    std::string string;
    append_json_string(string, text);
    EXPECT_EQ(stored_string_size(text), string.size() + 1);
    for (const WarningOutput& issue :
         {WarningOutput{text, text, text, Severity::kCritical},
          WarningOutput{text, std::nullopt, std::nullopt, Severity::kLow}}) {
      EXPECT_EQ(stored_size(issue), written(issue, write_warning_output));
    }
    for (const LinkInfo& link :
         {LinkInfo{text, text, true, false}, LinkInfo{text, "", false, true}}) {
      EXPECT_EQ(stored_size(link), written(link, [](JsonTextWriter& writer, const LinkInfo& entry) {
                  serialize_link_info(entry, writer);
                }));
    }
    // Measured twice: first before guideline, link and location are assigned, then with them
    // filled.
    AccessibilityViolation violation;
    violation.key = "acc.missing_alt_text";
    violation.element = text;
    violation.message = text;
    EXPECT_EQ(stored_size(violation), written(violation, write_violation));
    violation.guideline = text;
    violation.link = std::make_shared<const std::string>(text);
    // Numbers of one and four digits, so the size has to follow the digit count.
    violation.location =
        std::make_shared<const ViolationLocation>(ViolationLocation{7, 1234, text});
    EXPECT_EQ(stored_size(violation), written(violation, write_violation));
  }
}

}  // namespace
}  // namespace tarvelin
