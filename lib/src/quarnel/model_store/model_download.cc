// The download half of the model store: one GET streamed into a partial file, hashed as it
// arrives, checked against the size limit and the digest, and renamed into place.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "base/digest.h"
#include "quarnel/http/http_client.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/model_store/model_store.h"
#include "quarnel/model_store/partial_download.h"

namespace tarvelin::model_store {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMebibyte = 1024 * 1024;
constexpr std::uint64_t kProgressStep = 25 * kMebibyte;

void log_info(const std::string& message) {
  log_record(LogLevel::kInfo, kModelStoreLogTarget, message);
}

std::string size_refusal(std::uint64_t bytes, std::uint64_t limit) {
  return "the response (" + std::to_string(bytes) + " bytes) exceeds the " + std::to_string(limit) +
         "-byte limit";
}

// The whole field must be one decimal number. An empty field, trailing text such as "12, 12", or a
// value beyond 64 bits gives none, and the download then goes on as if no length had been stated.
std::optional<std::uint64_t> stated_length(const http::ResponseHead& head) {
  const std::optional<std::string_view> field = head.header("Content-Length");
  if (!field) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(field->data(), field->data() + field->size(), value);
  if (error != std::errc() || end != field->data() + field->size()) return std::nullopt;
  return value;
}

// Called only for statuses 400 to 599, so 404 reads "client error" and 503 "server error".
std::string status_failure(const http::ResponseHead& head) {
  const char* kind = head.status < 500 ? "client error" : "server error";
  return "HTTP status " + std::string(kind) + " (" + std::to_string(head.status) + ") for url (" +
         head.url + ")";
}

// The partial file as it is written: created once the answer's head is accepted.
class PartialFile {
 public:
  ~PartialFile() { close(); }

  bool create(const fs::path& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd_ >= 0;
  }

  // One write may take only part of the bytes: if 4096 of 10000 are written, the loop goes on with
  // the remaining 5904. On false, errno still holds the reason for the caller's message.
  bool write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  }

  // Callable more than once: the descriptor is given up before the result is known, so the
  // destructor does not close it again. A false result matters, since some file systems report a
  // failed write only here.
  bool close() {
    if (fd_ < 0) return true;
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0;
  }

 private:
  int fd_ = -1;
};

// What the streaming callbacks found; the first failure ends the transfer.
struct Transfer {
  // Both references must outlive the transfer; download_model_file keeps the path as a local and
  // receives the settings from its caller.
  const ModelStoreSettings& settings;
  const fs::path& partial_path;
  PartialFile file;
  base::Sha256 digest;
  std::optional<std::uint64_t> stated;
  std::uint64_t received = 0;
  std::uint64_t next_report = 0;
  std::optional<ModelStoreError> failure;

  // Runs before any body byte is taken. A refused status or an oversized stated length returns
  // before the partial file is created, so nothing is written to disk for it.
  bool accept_head(const http::ResponseHead& head) {
    if (head.status >= 400 && head.status <= 599) {
      failure = ModelStoreError::download(settings.url, status_failure(head));
      return false;
    }
    stated = stated_length(head);
    if (stated && *stated > settings.max_bytes) {
      failure = ModelStoreError::download(settings.url, size_refusal(*stated, settings.max_bytes));
      return false;
    }
    if (!file.create(partial_path)) {
      failure = ModelStoreError::io(partial_path.string() + ": " + std::strerror(errno));
      return false;
    }
    return true;
  }

  bool take(std::string_view chunk) {
    // Counted before writing, so a body without a stated length, or longer than stated, is still
    // stopped. With the default limit, byte 209,715,200 is accepted and the chunk that brings the
    // next one is refused whole.
    received += chunk.size();
    if (received > settings.max_bytes) {
      failure = ModelStoreError::download(settings.url, size_refusal(received, settings.max_bytes));
      return false;
    }
    if (!file.write_all(chunk)) {
      failure = ModelStoreError::io(partial_path.string() + ": " + std::strerror(errno));
      return false;
    }
    // Only written bytes are hashed, in order of arrival, so the digest describes the partial file
    // without reading it back.
    digest.update(chunk);
    // The first chunk always reports, as next_report starts at 0. If it holds 16,384 bytes, the
    // log shows 0 MB and the next record comes once 26,230,784 bytes have arrived.
    if (received >= next_report) {
      const std::string total = std::to_string(received / kMebibyte);
      log_info(stated ? "model download: " + total + " / " + std::to_string(*stated / kMebibyte) +
                            " MB"
                      : "model download: " + total + " MB");
      next_report = received + kProgressStep;
    }
    return true;
  }
};

base::Result<http::HttpClient, std::string> download_client(const ModelStoreSettings& settings) {
  auto client = http::HttpClientBuilder()
                    .connect_timeout(settings.connect_timeout)
                    .read_timeout(settings.read_timeout)
                    .timeout(settings.overall_timeout)
                    .build();
  if (!client) return client.error().message();
  return std::move(client).value();
}

}  // namespace

// The target name appears only through the rename at the end, after the size, close and digest
// checks have passed, so a broken transfer never replaces an existing file there.
base::Result<fs::path, ModelStoreError> download_model_file(const fs::path& dir,
                                                            const ModelStoreSettings& settings) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) return ModelStoreError::io(dir.string() + ": " + error.message());
  remove_stale_partial_downloads(dir);

  const fs::path target = dir / kModelFile;
  const fs::path partial = next_partial_path(dir);
  // Declared before the transfer and so destroyed after it: on an early return the file is closed
  // first and then deleted.
  PartialDownloadGuard guard(partial);
  log_info("Downloading the semantic model (about 130 MB) from " + settings.url + " to " +
           target.string());

  auto client = download_client(settings);
  if (!client) return ModelStoreError::download(settings.url, client.error());

  // Initialised by position, so the values must follow the order of the fields in Transfer.
  Transfer transfer{settings, partial, {}, {}, {}, 0, 0, {}};
  http::Request request = http::Request::get(settings.url);
  request.read_body = [&transfer](const http::ResponseHead& head) {
    return transfer.accept_head(head);
  };
  request.body_sink = [&transfer](std::string_view chunk) { return transfer.take(chunk); };
  const http::HttpResult<http::Response> sent = client->send(request);
  // Looked at before the result of send, because a callback that stopped the transfer has recorded
  // the exact reason.
  if (transfer.failure) return std::move(*transfer.failure);
  if (!sent) return ModelStoreError::download(settings.url, sent.error().message());
  // The head arrived but the body broke off, so the partial file is incomplete.
  if (sent->body_error) return ModelStoreError::download(settings.url, sent->body_error->message());
  // Closed before the digest is judged and the file renamed, so that a late write error is
  // reported as an I/O failure.
  if (!transfer.file.close()) {
    return ModelStoreError::io(partial.string() + ": " + std::strerror(errno));
  }

  if (transfer.digest.finish_hex() != settings.sha256) {
    std::error_code remove_error;
    // A file that is already gone counts as removed: remove then returns false but sets no error.
    const bool removed = fs::remove(partial, remove_error) || !remove_error;
    // The deletion has been tried and its outcome goes into the message, so the guard has nothing
    // left to do.
    guard.disarm();
    return ModelStoreError::checksum(partial, removed);
  }

  // Both names lie in the same folder, so the rename moves no data and replaces an existing target
  // in one step.
  fs::rename(partial, target, error);
  if (!error) {
    // The partial name no longer exists after the rename.
    guard.disarm();
    log_info("Semantic model ready at " + target.string());
    return target;
  }
  // Another process may hold the target open; a target that verifies is just as good.
  const base::Result<std::string, std::error_code> existing = sha256_file_hex(target);
  // On this return, as on the one below, the guard is still armed and deletes the partial file.
  if (!existing || *existing != settings.sha256) {
    return ModelStoreError::io(partial.string() + " -> " + target.string() + ": " +
                               error.message());
  }
  log_info(target.string() + " is in use and already verified (" + error.message() +
           "); keeping it");
  return target;
}

}  // namespace tarvelin::model_store
