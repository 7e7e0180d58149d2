/*
 * Maps a template's file name to HTML text built into the library by comparing it, case included,
 * with a fixed list of names. Each accessor declared in the embedded namespace has its own line in
 * the lookup; without one, its name would give nullopt like an unknown name.
 */
#include "quarnel/output/builtin_templates.h"

namespace tarvelin::output {

namespace embedded {
// Defined in the source that the build generates from lib/data/templates.
std::string_view page_template() noexcept;
std::string_view page_file_template() noexcept;
std::string_view index_file_template() noexcept;
std::string_view sitemap_graph_template() noexcept;
std::string_view topic_cluster_graph_template() noexcept;
}  // namespace embedded

std::optional<std::string_view> builtin_template_text(std::string_view name) noexcept {
  if (name == "page.html") return embedded::page_template();
  if (name == "page_file.html") return embedded::page_file_template();
  if (name == "index_file.html") return embedded::index_file_template();
  if (name == "sitemap_graph.html") return embedded::sitemap_graph_template();
  if (name == "topic_cluster_graph.html") return embedded::topic_cluster_graph_template();
  return std::nullopt;
}

}  // namespace tarvelin::output
