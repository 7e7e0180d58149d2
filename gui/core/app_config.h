// The program's configuration record: every setting the console's commands and crawls use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvelin::gui {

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
};

// The user's documents folder ($XDG_DOCUMENTS_DIR, else ~/Documents) followed by "/tvln",
// created one level deep when missing (a failure to create it is ignored); empty when no
// documents folder can be named.
std::string GetDefaultOutputDir();

}  // namespace tarvelin::gui
