// The program's configuration record: every setting the console's commands and crawls use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::gui {

// An API key in the protected form configuration text held it in (see config_text.h).
struct StoredApiKey {
  std::string text;  // protected; empty when the text held no protected key
  // It could not be decrypted when read, so the plain key field is empty while a key is
  // stored: writing keeps this text rather than replacing the stored key with nothing.
  bool unreadable = false;
  bool operator==(const StoredApiKey&) const = default;
};

// An empty text means "not set" throughout: a crawl hands a text setting to the library only
// when it is not empty, so the library's own default applies to an empty one. Value ranges are
// checked by the "set" command, not here.
struct AppConfig {
  // Defaults; building a record creates the default output folder when it is missing.
  AppConfig();

  // A new record built with the defaults (so the output folder is re-created when it was
  // removed meanwhile), then given every field of this one.
  AppConfig Clone() const;

  std::string url;
  std::string output_dir;
  std::string log_file;
  std::uint32_t output_type = 5;  // "html-folder"
  std::uint32_t concurrent_requests = 20;
  std::uint64_t rate_limit = 50;  // milliseconds between request dispatches
  bool spa = false;
  bool is_sitemap = false;
  bool disable_external_links = false;
  std::string locale = "en";
  bool use_anthropic_analyzer = false;
  std::string anthropic_api_key;
  std::string anthropic_model = "claude-3-haiku-20240307";
  std::string anthropic_prompt_file;
  std::string anthropic_prompt;
  bool use_deepseek_analyzer = false;
  std::string deepseek_api_key;
  std::string deepseek_model = "deepseek-chat";
  std::string deepseek_prompt_file;
  std::string deepseek_prompt;
  bool use_openai_analyzer = false;
  std::string openai_api_key;
  std::string openai_model = "gpt-4o";
  std::string openai_prompt_file;
  std::string openai_prompt;
  bool use_gemini_analyzer = false;
  std::string gemini_api_key;
  std::string gemini_model = "gemini-1.5-flash-latest";
  std::string gemini_prompt_file;
  std::string gemini_prompt;
  std::string user_agent = "Tarvelin Crawler";
  std::optional<std::uint64_t> max_pages;  // none: the program sets no page limit
  std::string html_templates_dir;
  float semantic_similarity_threshold = 0.95f;
  float semantic_relevance_threshold = 0.7f;
  std::string semantic_report_path;
  std::string device = "auto";
  // The last four live in memory only: configuration text neither holds nor restores them.
  std::string audit_profile;
  bool enable_semantic_analysis = false;
  std::string semantic_query;
  std::int32_t query_limit = 10;

  // The four API keys as the last configuration text read into this record stored them.
  StoredApiKey stored_anthropic_api_key;
  StoredApiKey stored_deepseek_api_key;
  StoredApiKey stored_openai_api_key;
  StoredApiKey stored_gemini_api_key;
};

// The user's documents folder (DocumentsFolder in program_folders.h) followed by "/tvln",
// created one level deep when missing (a failure to create it is ignored: a crawl creates its
// output folder with every missing parent); empty when no documents folder can be named.
std::string GetDefaultOutputDir();

// The crawl database of an output folder: "crawl.db" in it, after a slash unless the folder
// already ends in a slash or a backslash; empty for an empty folder.
std::string CrawlDatabasePath(std::string_view output_dir);

}  // namespace tarvelin::gui
