/*
 * Keeps one folder setting for the whole process, behind a reader-writer lock.
 * configure_template_dir trims the text, has load_template_dir check the folder on disk, and only
 * then swaps the setting, so slow file access happens outside the lock and a refused folder
 * changes nothing. current_template_dir hands out copies.
 */
#include "quarnel/output/template_dir.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "base/unicode.h"
#include "base/utf8.h"

namespace tarvelin {
namespace {

namespace fs = std::filesystem;

// No folder means the built-in templates are in use.
struct TemplateDirSlot {
  std::shared_mutex mutex;
  std::optional<std::string> folder;
};

// A function-local static is built once, on first use, even when several threads arrive together.
TemplateDirSlot& template_dir_slot() {
  static TemplateDirSlot slot;
  return slot;
}

std::string os_error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

template <typename Texts>
std::string join(const Texts& parts, std::string_view separator) {
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

bool holds_recognized_template(const fs::path& folder) {
  return std::any_of(kRecognizedTemplateNames.begin(), kRecognizedTemplateNames.end(),
                     [&](std::string_view name) {
                       // A file that cannot be examined counts as absent, and the search goes on
                       // to the next name.
                       std::error_code ignored;
                       return fs::is_regular_file(folder / name, ignored);
                     });
}

void replace_installed_folder(std::optional<std::string> folder) {
  TemplateDirSlot& slot = template_dir_slot();
  std::unique_lock lock(slot.mutex);
  slot.folder = std::move(folder);  // a move cannot throw, so the lock is never left mid-update
}

}  // namespace

std::optional<std::string> load_template_dir(std::string_view path) {
  const fs::path folder(path);
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (error || !fs::exists(status)) {
    return "HTML template directory " + std::string(path) + " does not exist";
  }
  if (!fs::is_directory(status)) {
    return "HTML template path " + std::string(path) + " is not a directory";
  }
  // One recognized template is enough; everything below only builds the message for a folder
  // without any.
  if (holds_recognized_template(folder)) return std::nullopt;

  fs::directory_iterator entries(folder, error);
  if (error) {
    return "Could not read HTML template directory " + std::string(path) + ": " +
           os_error_text(error);
  }
  std::vector<std::string> names;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    // File names need not be valid UTF-8, but the message has to be readable text.
    names.push_back(base::utf8_lossy(entries->path().filename().string()));
  }
  // Directory order is unspecified; sorting gives the same message for the same contents.
  std::sort(names.begin(), names.end());  // std::string orders by unsigned bytes
  const std::string content = names.empty() ? "it is empty" : "it contains: " + join(names, ", ");
  return "HTML template directory " + std::string(path) +
         " holds none of the recognized templates (" + join(kRecognizedTemplateNames, ", ") +
         "); " + content;
}

std::optional<std::string> configure_template_dir(std::optional<std::string_view> text) {
  // Absent text and blank text both end as an empty view and take the clearing branch.
  const std::string_view trimmed = text ? base::trim_white_space(*text) : std::string_view();
  if (trimmed.empty()) {
    replace_installed_folder(std::nullopt);
    return std::nullopt;
  }
  if (auto error = load_template_dir(trimmed)) return error;
  replace_installed_folder(std::string(trimmed));
  return std::nullopt;
}

std::optional<std::string> current_template_dir() {
  TemplateDirSlot& slot = template_dir_slot();
  std::shared_lock lock(slot.mutex);
  // The copy is made before the lock is released, so a later swap does not touch what the caller
  // holds.
  return slot.folder;
}

}  // namespace tarvelin
