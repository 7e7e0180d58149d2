/*
 * Checks the translation and help-link texts built into the library, both against files in the
 * source tree and against each other. English is the reference: the Spanish keys are measured
 * against the English ones, the Chinese keys against the Spanish ones, and the placeholders of
 * both against English. Help links are held against the same English keys and against a rules
 * file. The raw text is examined where bytes, order or repeated names count, the parsed JSON
 * elsewhere. The parsed copies that the tests share are function-local statics, built on first
 * use.
 */
#include "quarnel/i18n/builtin_catalogue_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tarvelin::i18n {
namespace {

using Json = nlohmann::ordered_json;
using Keys = std::set<std::string>;

// Five characters of plain text, a backslash followed by x1b[, and not the escape character
// itself. The colour tests look for the two forms separately.
constexpr std::string_view kMarkerIntro = "\\x1b[";
constexpr std::string_view kPathPrefix = "/en/technical-seo/";

// An unknown name is recorded as a failure that does not stop the test; the caller goes on with an
// empty text.
std::string_view builtin_text(std::span<const BuiltinFile> files, std::string_view name) {
  for (const BuiltinFile& file : files) {
    if (file.name == name) return file.text;
  }
  ADD_FAILURE() << "no built-in file " << name;
  return {};
}

// Binary mode keeps CR LF unchanged on platforms that would turn it into LF, which the byte
// comparisons depend on. A file that cannot be opened reads as empty text without an error of its
// own, so a wrong path shows up in the caller's comparison or parse.
std::string read_source_file(const std::string& relative_path) {
  std::ifstream in(std::string(TARVELIN_SOURCE_DIR) + "/" + relative_path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Member names of the objects at `depth`, in document order and with repeats: the parsed value
// would silently keep only the last of two equal names.
std::vector<std::string> member_names(std::string_view text, int depth) {
  std::vector<std::string> names;
  // The callback sees each name as the parser meets it, before nlohmann::json, which sorts its
  // members, loses their order. Names in the outermost object come at depth 1, so in a translation
  // file depth 1 gives locale and messages, and depth 2 gives the message keys.
  auto collect = [&](int d, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && d == depth) {
      names.push_back(parsed.get<std::string>());
    }
    return true;
  };
  const bool parsed_object = nlohmann::json::parse(text, collect).is_object();
  EXPECT_TRUE(parsed_object);
  return names;
}

// The layout the data files keep: `indent` spaces per level, CR LF line ends, a final CR LF.
std::string canonical_layout(const Json& value, int indent) {
  std::string lf = value.dump(indent);
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf + "\r\n";
}

// Cuts at the first dot: log.warn.tcp_connection_failed belongs to log. A key without a dot is
// returned whole.
std::string category_of(std::string_view key) { return std::string(key.substr(0, key.find('.'))); }

// Keeps later dots, as in warn.tcp_connection_failed. Without a dot, find() gives npos, npos + 1
// wraps to 0 and the whole key comes back.
std::string rule_of(std::string_view key) { return std::string(key.substr(key.find('.') + 1)); }

// False for empty text, by which the callers refuse an empty host, an empty port or the empty word
// between two hyphens.
bool all_of_chars(std::string_view text, std::string_view allowed) {
  return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kLowerDigits = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kSnake = "abcdefghijklmnopqrstuvwxyz0123456789_";

// Lower snake case: a lower-case letter, then lower-case letters, digits and underscores.
bool is_snake_name(std::string_view name) {
  return !name.empty() && kLower.find(name[0]) != std::string_view::npos &&
         all_of_chars(name, kSnake);
}

// Returns one part more than there are separators, empty parts included: a..b gives a, an empty
// part and b, and empty text gives one empty part, so index 0 exists for any input. The parts are
// views into the text, which has to outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    // After the last separator end is npos, and end - start is then at least as long as the rest,
    // which substr() cuts to size.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The names of a text's placeholders in order, or nothing when a brace is used otherwise.
std::optional<std::vector<std::string>> placeholders(std::string_view text) {
  std::vector<std::string> names;
  size_t pos = 0;
  // Each round starts outside a placeholder, so the next brace must open one and the brace after
  // it must close it. The text {url}: {error} gives url and error. {{url}} is refused because a
  // second opening brace follows the first, and {} because the name is empty. Text without braces
  // gives an empty list, not nullopt.
  while ((pos = text.find_first_of("{}", pos)) != std::string_view::npos) {
    if (text[pos] == '}') return std::nullopt;
    size_t close = text.find_first_of("{}", pos + 1);
    if (close == std::string_view::npos || text[close] != '}') return std::nullopt;
    std::string name(text.substr(pos + 1, close - pos - 1));
    if (!is_snake_name(name)) return std::nullopt;
    names.push_back(std::move(name));
    pos = close + 1;
  }
  return names;
}

// Order and repeats are dropped, so a translation may move a placeholder or use it twice.
// Malformed text gives the same empty set as text without placeholders, so a caller has to check
// placeholders() as well.
std::set<std::string> placeholder_set(std::string_view text) {
  std::vector<std::string> names = placeholders(text).value_or(std::vector<std::string>{});
  return {names.begin(), names.end()};
}

const Json& translation(std::string_view locale) {
  // Parsed on first use and kept until the program ends, so references into it stay valid between
  // tests. std::less<> lets find() take the string_view without building a std::string.
  static const std::map<std::string, Json, std::less<>> files = [] {
    std::map<std::string, Json, std::less<>> parsed;
    for (const BuiltinFile& file : translation_files()) {
      parsed.emplace(file.name, Json::parse(file.text));
    }
    return parsed;
  }();
  // The locale has to be one of the built-in names; there is no fallback for another.
  return files.find(locale)->second;
}

const Json& english() { return translation("en")["messages"]; }

Keys keys_of(const Json& messages) {
  Keys keys;
  for (const auto& [key, text] : messages.items()) keys.insert(key);
  return keys;
}

const Json& help_links() {
  static const Json links = Json::parse(builtin_text(help_link_files(), "en"));
  return links;
}

// The help site is chosen when the library is built; every address starts with it.
std::string help_site() {
  // The site is what remains when the known path is cut from the end of one known address. Only
  // lengths are compared here; HelpLinks.NamedAddresses checks the whole address of the same key.
  const std::string address = help_links()["ai_readiness.llms_txt_missing"];
  const std::string path = "/en/technical-seo/ai-readiness-analyzer/llms-txt-missing";
  return address.size() > path.size() ? address.substr(0, address.size() - path.size()) : "";
}

// ---------------------------------------------------------------------------------------------
// Translation files

TEST(TranslationFiles, AreFiledUnderEnEsAndZhCnInThatOrder) {
  std::vector<std::string_view> names;
  for (const BuiltinFile& file : translation_files()) names.push_back(file.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"en", "es", "zh-CN"}));
  ASSERT_EQ(help_link_files().size(), 1u);
  EXPECT_EQ(help_link_files()[0].name, "en");
}

// GoogleTest finds PrintTo through the type of its argument, so a failure names the locale instead
// of showing the bytes of the object.
struct FileCase {
  std::string locale;
  std::string path;
  friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.locale; }
};

class TranslationFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(TranslationFile, IsEmbeddedByteForByte) {
  EXPECT_EQ(builtin_text(translation_files(), GetParam().locale),
            read_source_file(GetParam().path));
}

TEST_P(TranslationFile, HasLocaleThenMessagesInCanonicalLayout) {
  const std::string_view text = builtin_text(translation_files(), GetParam().locale);
  const Json file = Json::parse(text);
  EXPECT_EQ(member_names(text, 1), (std::vector<std::string>{"locale", "messages"}));
  EXPECT_EQ(file["locale"], GetParam().locale);
  ASSERT_TRUE(file["messages"].is_object());
  for (const auto& [key, value] : file["messages"].items()) {
    EXPECT_TRUE(value.is_string()) << key;
  }
  // UTF-8, four spaces per level, CR LF line ends.
  EXPECT_EQ(text, canonical_layout(file, 4));
  // A repeated key would already break the layout comparison, since the parsed value holds it
  // once. Counting the raw names states the cause.
  const std::vector<std::string> keys = member_names(text, 2);
  EXPECT_EQ(Keys(keys.begin(), keys.end()).size(), keys.size()) << "a key occurs twice";
}

INSTANTIATE_TEST_SUITE_P(Locales, TranslationFile,
                         ::testing::Values(FileCase{"en", "lib/data/i18n/en.json"},
                                           FileCase{"es", "lib/data/i18n/es.json"},
                                           FileCase{"zh-CN", "lib/data/i18n/zh-CN.json"}),
                         [](const auto& info) {
                           // GoogleTest takes only letters, digits and underscores in a test name,
                           // so the hyphen of zh-CN has to go.
                           return info.param.locale == "zh-CN" ? std::string("zh_CN")
                                                               : info.param.locale;
                         });

// ---------------------------------------------------------------------------------------------
// English texts

// Each category's keys stand together, the categories known here in this order; a category
// added later stands as one block anywhere among them.
TEST(EnglishCatalogue, HoldsEachCategoryAsOneBlockInTheListedOrder) {
  const std::vector<std::string> known = {"log",
                                          "crawl",
                                          "http",
                                          "i18n",
                                          "content",
                                          "css",
                                          "js",
                                          "link",
                                          "external_link",
                                          "meta",
                                          "mobile",
                                          "perf",
                                          "security",
                                          "structured_data",
                                          "page",
                                          "url",
                                          "web_vitals",
                                          "field_vitals",
                                          "ai_readiness",
                                          "openai",
                                          "anthropic",
                                          "deepseek",
                                          "gemini"};
  std::vector<std::string> blocks;
  // A category is noted only when it differs from the one before it. Keys of log, log and crawl
  // give the blocks log, crawl; one more log key after them would add log again, and the set of 2
  // names would fall short of the 3 blocks.
  for (const std::string& key : member_names(builtin_text(translation_files(), "en"), 2)) {
    const std::string category = category_of(key);
    if (blocks.empty() || blocks.back() != category) blocks.push_back(category);
  }
  EXPECT_EQ(std::set<std::string>(blocks.begin(), blocks.end()).size(), blocks.size())
      << "a category stands in more than one block";
  std::vector<std::string> known_blocks;
  // Drops categories that are not in the list and keeps the order of the others, so a new category
  // passes while a missing or moved known one does not.
  std::ranges::copy_if(blocks, std::back_inserter(known_blocks), [&](const std::string& category) {
    return std::ranges::count(known, category) > 0;
  });
  EXPECT_EQ(known_blocks, known);
}

TEST(EnglishCatalogue, KeysAreCategoryDotRuleInLowerSnakeCase) {
  // Keys of three parts are the exception and are listed by name below, so another one fails until
  // it is added there.
  Keys two_dots;
  for (const auto& [key, text] : english().items()) {
    const std::vector<std::string_view> parts = split(key, '.');
    EXPECT_TRUE(parts.size() == 2 || parts.size() == 3) << key;
    EXPECT_TRUE(std::all_of(parts.begin(), parts.end(), is_snake_name)) << key;
    if (parts.size() == 3) two_dots.insert(key);
  }
  EXPECT_EQ(two_dots, (Keys{"log.warn.tcp_connection_failed", "log.warn.tls_handshake_failed",
                            "log.warn.no_peer_certificate", "log.error.certificate_parse_failed"}));
}

TEST(EnglishCatalogue, BracesOnlyFormPlaceholders) {
  for (const auto& [key, text] : english().items()) {
    // Tests the optional, not the list in it: a text with no placeholder passes, one with a stray
    // or nested brace does not.
    EXPECT_TRUE(placeholders(text.get<std::string>())) << key << ": " << text;
  }
}

TEST(EnglishCatalogue, ColourMarkersAreLiteralTextInTwentyOneLogTexts) {
  // These 6 green keys and the 15 red ones make up the 21 in the test's name.
  const Keys green = {
      "log.crawl_completed",     "log.crawl_completed_with_id", "log.crawl_completed_output_path",
      "log.html_output_success", "log.json_output_success",     "log.output_generated"};
  // Every text that reports an error is red.
  const Keys red = {"log.page_analysis_error",
                    "log.database_error",
                    "log.database_not_initialized",
                    "log.crawl_error",
                    "log.error_reading_prompt_file",
                    "log.http_error",
                    "log.start_url_redirect_loop",
                    "log.start_url_too_many_redirects",
                    "log.start_url_other_site",
                    "log.start_url_robots_forbidden",
                    "log.start_url_request_failed",
                    "log.start_url_page_limit",
                    "log.start_url_no_page",
                    "log.sitemap_reached_no_page",
                    "log.start_url_loop_through_other_site"};
  Keys coloured;
  for (const auto& [key, value] : english().items()) {
    const std::string text = value;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << key << " holds the escape character";
    int opening = 0;
    int closing = 0;
    for (size_t pos = text.find(kMarkerIntro); pos != std::string::npos;
         pos = text.find(kMarkerIntro, pos + 1)) {
      // In \x1b[92mCrawl completed successfully!\x1b[0m the first marker is followed by 92m and
      // counts as opening, the second by 0m and counts as closing. A code other than 0m has to be
      // the key's own colour, 91m for the red keys and 92m for the rest, so an unknown code fails
      // as well.
      const std::string_view code = std::string_view(text).substr(pos + kMarkerIntro.size());
      if (code.starts_with("0m")) {
        ++closing;
      } else {
        const bool expected_colour = code.starts_with(red.contains(key) ? "91m" : "92m");
        EXPECT_TRUE(expected_colour) << key;
        ++opening;
      }
    }
    EXPECT_EQ(opening, closing) << key;
    if (opening > 0) coloured.insert(key);
  }
  Keys named = green;
  named.insert(red.begin(), red.end());
  // Works in both directions: a coloured text that is not listed fails, and so does a listed one
  // that has lost its colour.
  EXPECT_EQ(coloured, named);
}

TEST(EnglishCatalogue, HoldsTheTextsOtherPartsOfTheLibraryQuote) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"log.no_effective_page_limit", "No effective page limit set"},
      {"log.page_limit_reached", "Page limit reached ({limit} pages). Stopping crawl."},
      {"log.field_vitals_failed", "Could not read field performance data for {url}: {error}"},
      {"log.crawl_completed", "\\x1b[92mCrawl completed successfully!\\x1b[0m"},
      {"log.page_analysis_error", "\\x1b[91mError analyzing page {url}: {error}\\x1b[0m"},
      {"meta.missing_canonical",
       "No canonical URL declared: add <link rel=\"canonical\"> pointing at the preferred URL "
       "for this page"},
      {"content.long_paragraph",
       "Found very long paragraph with {count} words (max recommended: {max}). Snippet: "
       "\"{snippet}\""},
      {"perf.missing_preconnect",
       "Missing preconnect hints for critical domains: {domain} - Add <link rel=\"preconnect\" "
       "href=\"https://{domain}\" crossorigin>"},
      {"gemini.raw_api_response", "Raw Gemini API response: {response}"},
  };
  // value() gives an empty string for a missing key, so that case fails as a mismatch and the
  // remaining ones still run.
  for (const auto& [key, text] : cases) EXPECT_EQ(english().value(key, ""), text) << key;
  const std::string prompt = english()["openai.seo_analysis_prompt"];
  EXPECT_TRUE(prompt.ends_with("explanation.\n\n<html_content>\n{html_content}\n</html_content>"));
  EXPECT_TRUE(std::string(english()["anthropic.seo_analysis_prompt"])
                  .starts_with("You are Claude, an AI assistant from Anthropic. Analyze"));
}

// ---------------------------------------------------------------------------------------------
// Spanish and Chinese texts: checked once a translation has been filled in.

struct LocaleCase {
  std::string locale;
  std::string parent;      // every key of the locale is a key of the parent
  Keys not_in_parent_set;  // parent keys the locale leaves out
  friend void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.locale; }
};

class TranslatedCatalogue : public ::testing::TestWithParam<LocaleCase> {
 protected:
  // A skip in SetUp() keeps the test body from running, so a translation file without messages
  // shows as skipped and not as failed.
  void SetUp() override {
    if (translation(GetParam().locale)["messages"].empty()) {
      GTEST_SKIP() << "the " << GetParam().locale << " translation holds no messages yet";
    }
  }
  const Json& messages() const { return translation(GetParam().locale)["messages"]; }
};

TEST_P(TranslatedCatalogue, HoldsTheParentKeysLessTheListedOnes) {
  Keys expected = keys_of(translation(GetParam().parent)["messages"]);
  for (const std::string& key : GetParam().not_in_parent_set) {
    // erase() returns 0 for a key the parent does not have, which exposes an entry that stayed in
    // the list after its key was renamed or removed.
    EXPECT_EQ(expected.erase(key), 1u) << key;
  }
  EXPECT_EQ(keys_of(messages()), expected);
}

TEST_P(TranslatedCatalogue, KeepsTheEnglishPlaceholdersAndNoColour) {
  for (const auto& [key, value] : messages().items()) {
    const std::string text = value;
    ASSERT_TRUE(english().contains(key)) << key;
    EXPECT_TRUE(placeholders(text)) << key << ": " << text;
    std::set<std::string> expected = placeholder_set(english()[key].get<std::string>());
    // The translations of this one text do without a placeholder that the English version may
    // have.
    if (key == "security.missing_crossorigin") expected.erase("url");
    EXPECT_EQ(placeholder_set(text), expected) << key;
    // Translations stay uncoloured even where the English text has a colour, in the spelled-out
    // form and in the raw one.
    EXPECT_EQ(text.find(kMarkerIntro), std::string::npos) << key;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << key;
  }
}

// The English keys without a Spanish text. A new English message needs either a translation or an
// entry here. Chinese takes these gaps over from its parent, so its own list names only the three
// Spanish keys it lacks in addition.
const Keys kEnglishOnly = {"log.running_interactive",
                           "log.crawl_completed_output_path",
                           "log.extracting_domain",
                           "log.sitemap_fetched",
                           "log.sitemap_fetch_failed",
                           "log.sitemap_parsed",
                           "log.sitemap_parse_failed",
                           "log.adding_urls_to_stack",
                           "log.urls_added_to_stack",
                           "log.request_failed",
                           "log.content_fetched",
                           "log.response_text_failed",
                           "log.no_effective_page_limit",
                           "log.using_device",
                           "log.model_device_forced_gpu",
                           "log.model_device_forced_cpu",
                           "log.model_device_auto_gpu",
                           "log.model_device_auto_cpu",
                           "log.model_device_auto_other",
                           "log.actor_received_message",
                           "log.actor_processing_analyze_keywords",
                           "log.actor_finished_analyze_keywords",
                           "log.actor_processing_analyze_keywords_with_options",
                           "log.actor_finished_analyze_keywords_with_options",
                           "log.actor_processing_generate_embedding",
                           "log.actor_finished_generate_embedding",
                           "log.error_generating_embedding",
                           "log.actor_shutdown_signal",
                           "log.models_dropped",
                           "log.onnx_limiting_candidates",
                           "log.onnx_candidate_embedding_error",
                           "log.low_relevance_results_count",
                           "log.low_relevance_result_item",
                           "log.database_initialized",
                           "log.database_finalized",
                           "log.database_not_used",
                           "link.empty_fragment",
                           "link.failed_check_error",
                           "link.file_size_check_error",
                           "link.invalid_url_format",
                           "link.redirect_check_error",
                           "log.invalid_sitemap_url",
                           "log.database_finalize_failed",
                           "log.database_init_failed",
                           "log.database_location",
                           "log.auto_detected_sitemap",
                           "log.invalid_audit_profile",
                           "log.page_analysis_error",
                           "log.database_error",
                           "log.database_not_initialized",
                           "log.generating_output",
                           "log.generating_output_after_crawl",
                           "log.output_generated",
                           "log.output_generation_error",
                           "log.crawl_failed_in_run_crawl",
                           "log.panic_in_run_crawl"};

INSTANTIATE_TEST_SUITE_P(Locales, TranslatedCatalogue,
                         ::testing::Values(LocaleCase{"es", "en", kEnglishOnly},
                                           LocaleCase{"zh-CN",
                                                      "es",
                                                      {"security.dangerous_pattern",
                                                       "security.remove_unsafe_content",
                                                       "url.param_value_too_long"}}),
                         [](const auto& info) {
                           return info.param.locale == "zh-CN" ? std::string("zh_CN")
                                                               : info.param.locale;
                         });

// ---------------------------------------------------------------------------------------------
// Help links

// The rules the help-link file is generated from, which scripts/gen-help-links.py reads too.
const Json& link_rules() {
  // Read from the source tree when the test runs, not from the library. A file that cannot be
  // opened gives empty text, on which parse() throws.
  static const Json rules = Json::parse(read_source_file("lib/data/help_link_rules.json"));
  return rules;
}

// Keys of these categories link to a help page, except the ones without link.
const Json& analyzer_pages() { return link_rules()["analyzer_pages"]; }

// Keys whose help page is not that of their category, each with the page it is on instead.
const Json& cross_pages() { return link_rules()["cross_page"]; }

Keys listed_keys(const Json& list) { return list.get<Keys>(); }

const Keys& without_link() {
  static const Keys keys = listed_keys(link_rules()["without_link"]);
  return keys;
}

// Keys that have a help link but no English message. Of the 360 links, 241 belong to English keys,
// which leaves 119 names here.
Keys long_names() {
  Keys names;
  for (const auto& [key, address] : help_links().items()) {
    if (!english().contains(key)) names.insert(key);
  }
  return names;
}

TEST(HelpLinks, AreEmbeddedFromTheDataFileWithTheConfiguredSite) {
  // http(s)://host[:port], nothing that could need escaping in JSON.
  const std::string site = help_site();
  // Splitting at ':' leaves a host alone or a host and a port. A login or a path in the site fails
  // the checks below, because '@' and '/' are not among the allowed characters.
  const std::string_view authority = std::string_view(site).substr(site.find("://") + 3);
  EXPECT_TRUE(site.starts_with("https://") || site.starts_with("http://")) << site;
  const std::vector<std::string_view> host_port = split(authority, ':');
  EXPECT_TRUE(all_of_chars(host_port[0],
                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-"))
      << site;
  EXPECT_TRUE(host_port.size() == 1 ||
              (host_port.size() == 2 && all_of_chars(host_port[1], "0123456789")))
      << site;
  // Rebuilds the embedded text from the data file by putting the site in for each placeholder;
  // everything else has to agree byte for byte. The search goes on behind the inserted site, so
  // that text is not scanned again.
  std::string expected = read_source_file("lib/data/help_links.json");
  const std::string placeholder = "@TARVELIN_HELP_SITE@";
  for (size_t pos = expected.find(placeholder); pos != std::string::npos;
       pos = expected.find(placeholder, pos + site.size())) {
    expected.replace(pos, placeholder.size(), site);
  }
  EXPECT_EQ(builtin_text(help_link_files(), "en"), expected);
}

TEST(HelpLinks, Are360MembersSortedByKeyInCanonicalLayout) {
  const std::string_view text = builtin_text(help_link_files(), "en");
  const std::vector<std::string> keys = member_names(text, 1);
  EXPECT_EQ(keys.size(), 360u);
  // Looks for two neighbours of which the left is greater than or equal to the right; there may be
  // none. Equality counts as wrong, so this rules out repeated keys too.
  EXPECT_TRUE(std::adjacent_find(keys.begin(), keys.end(), std::greater_equal<>()) == keys.end())
      << "members are not in strictly ascending key order";
  // UTF-8, two spaces per level, CR LF line ends.
  EXPECT_EQ(text, canonical_layout(help_links(), 2));
}

TEST(HelpLinks, CoverTheLinkedEnglishKeysAndTheLongNames) {
  Keys linked_english;
  for (const auto& [key, text] : english().items()) {
    if (analyzer_pages().contains(category_of(key)) && !without_link().contains(key)) {
      linked_english.insert(key);
    }
  }
  EXPECT_EQ(linked_english.size(), 241u);
  Keys english_with_link;
  for (const auto& [key, address] : help_links().items()) {
    if (english().contains(key)) english_with_link.insert(key);
  }
  // Works in both directions: a key that is due a link and has none fails, and so does a link for
  // a key that is not due one.
  EXPECT_EQ(english_with_link, linked_english);

  EXPECT_EQ(long_names(), listed_keys(link_rules()["long_keys"]));
}

TEST(HelpLinks, AddressesAreSiteThenAnalyzerPageThenSlug) {
  const std::string prefix = help_site() + std::string(kPathPrefix);
  size_t cross_page = 0;
  for (const auto& [key, value] : help_links().items()) {
    const std::string address = value;
    ASSERT_TRUE(address.starts_with(prefix)) << key << ": " << address;
    const std::string rest = address.substr(prefix.size());
    const size_t slash = rest.find('/');
    ASSERT_NE(slash, std::string::npos) << address;
    // For meta.robots_nofollow_suggestion the rest is metadata-analyzer/noindex-without-nofollow,
    // which gives the page metadata-analyzer and the slug noindex-without-nofollow. A second slash
    // would stay in the slug and fail the character check.
    const std::string page = rest.substr(0, slash);
    const std::string slug = rest.substr(slash + 1);
    // Keys of one category can stand on different pages: web_vitals.lcp_missing_preload is under
    // web-vitals-analyzer and web_vitals.font_missing_display under performance-analyzer. A
    // category has only one page of its own, so such a key needs an entry in cross_page.
    if (cross_pages().contains(key)) {
      ++cross_page;
      EXPECT_EQ(page, cross_pages()[key].get<std::string>()) << key;
    } else {
      EXPECT_EQ(page, analyzer_pages().value(category_of(key), "")) << key;
    }
    // An empty word counts as wrong, so a slug with a hyphen at either end or two in a row fails.
    const std::vector<std::string_view> words = split(slug, '-');
    EXPECT_TRUE(std::all_of(words.begin(), words.end(),
                            [](std::string_view word) { return all_of_chars(word, kLowerDigits); }))
        << key << ": " << slug;
  }
  // Fails when the rules name a cross-page key that has no link, which the loop alone would pass
  // over.
  EXPECT_EQ(cross_page, cross_pages().size());
}

TEST(HelpLinks, SlugsFollowTheHyphenRuleOrTheirOwnAndLongNamesShareAddresses) {
  int hyphen_rule = 0;
  std::set<std::string> english_addresses;
  for (const auto& [key, value] : help_links().items()) {
    const std::string address = value;
    std::string hyphenated = rule_of(key);
    std::replace(hyphenated.begin(), hyphenated.end(), '_', '-');
    // The rule llms_txt_missing becomes llms-txt-missing, the slug of its address, and is counted.
    // The slash matters: perf.font_display gives font-display, while its slug is
    // font-font-display, which would match as a mere ending but is not the whole slug.
    if (address.ends_with("/" + hyphenated)) ++hyphen_rule;
    if (english().contains(key)) english_addresses.insert(address);
  }
  EXPECT_EQ(hyphen_rule, 187);
  int shared = 0;
  // Counts long names, not distinct addresses: 102 of the 119 lead to an address that an English
  // key has too, the other 17 do not.
  for (const std::string& key : long_names()) {
    if (english_addresses.contains(help_links()[key].get<std::string>())) ++shared;
  }
  EXPECT_EQ(shared, 102);
}

TEST(HelpLinks, OwnSlugsAndTheLongKeysPagesAreTheRulesOnes) {
  for (const auto& [key, slug] : link_rules()["own_slugs"].items()) {
    EXPECT_TRUE(help_links().value(key, "").ends_with("/" + slug.get<std::string>())) << key;
  }
  // Both keys must have the same complete address, so moving one means moving the other. A missing
  // long key reads as empty text and fails the comparison.
  for (const auto& [key, long_key] : link_rules()["same_page_as_long_key"].items()) {
    ASSERT_TRUE(help_links().contains(key)) << key;
    EXPECT_EQ(help_links()[key].get<std::string>(),
              help_links().value(long_key.get<std::string>(), ""))
        << key;
  }
}

TEST(HelpLinks, NamedAddresses) {
  // The paths below are written out here and do not come from the rules file, so a mistake made
  // alike in the rules and in the links still shows for these keys.
  const std::string prefix = help_site() + std::string(kPathPrefix);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ai_readiness.llms_txt_missing", "ai-readiness-analyzer/llms-txt-missing"},
      {"ai_readiness.all_ai_crawlers_blocked", "ai-readiness-analyzer/all-ai-crawlers-blocked"},
      {"i18n.missing_lang", "internationalization-analyzer/missing-lang-attribute"},
      {"internationalization.missing_lang_attribute",
       "internationalization-analyzer/missing-lang-attribute"},
      {"content.low_density", "content-analyzer/low-text-to-html-ratio"},
      {"meta.robots_nofollow_suggestion", "metadata-analyzer/noindex-without-nofollow"},
      {"web_vitals.lcp_missing_preload", "web-vitals-analyzer/lcp-video-missing-preload"},
      {"perf.font_display", "performance-analyzer/font-font-display"},
      {"web_vitals.font_missing_display", "performance-analyzer/font-font-display"},
      {"web_vitals.font_missing_font_display", "performance-analyzer/font-font-display"},
  };
  for (const auto& [key, path] : cases) {
    EXPECT_EQ(help_links().value(key, ""), prefix + path) << key;
  }
  for (const char* key : {"meta.title_too_long", "content.missing_h1", "http.client_error",
                          "crawl.blocked_by_robots_txt", "openai.seo_analysis_prompt"}) {
    EXPECT_FALSE(help_links().contains(key)) << key;
  }
  // Covers the long names too, which the test of the linked English keys compares only with the
  // list in the rules.
  for (const auto& [key, address] : help_links().items()) {
    EXPECT_NE(category_of(key), "log") << key;
  }
}

}  // namespace
}  // namespace tarvelin::i18n
