// The process-wide template folder: when set, a file in it replaces the built-in HTML report
// template of the same name. Readers copy the folder out under a shared lock; a successful
// configure_template_dir swaps it under the exclusive lock after validating outside it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin {

// In the order the folder check tests them and messages list them.
inline constexpr std::array<std::string_view, 5> kRecognizedTemplateNames = {
    "index_file.html",    "page_file.html",           "page.html",
    "sitemap_graph.html", "topic_cluster_graph.html",
};

// Checks that `path` is a folder holding at least one recognized template. Returns the error
// text (one line, naming the path), or nullopt when the folder is usable.
[[nodiscard]] std::optional<std::string> load_template_dir(std::string_view path);

// No text, or a blank one, clears the folder. Otherwise the text with surrounding Unicode white
// space removed is validated and becomes the folder. Returns the error text, or nullopt on
// success; on error the installed folder stays as it was.
[[nodiscard]] std::optional<std::string> configure_template_dir(
    std::optional<std::string_view> text);

// A copy of the installed folder, or nullopt when the built-in templates are in use.
std::optional<std::string> current_template_dir();

}  // namespace tarvelin
