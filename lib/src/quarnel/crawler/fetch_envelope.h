// The fetch envelope: the JSON object text in which either crawler kind hands a fetched page
// to the per-URL task, its writer and its two readers, and what a fetch yields.
#pragma once

#include <cassert>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "quarnel/http/http_message.h"

namespace tarvelin::crawler {

// The members a crawler writes. The text is compact JSON with the keys in byte order:
// "__content", "__location", "__raw_content", "__status_code", "__total_load_time_millis",
// "__ttfb_millis"; absent optionals are left out.
struct FetchEnvelope {
  std::uint64_t ttfb_millis = 0;
  std::uint64_t total_load_time_millis = 0;
  std::string content;
  std::optional<std::uint16_t> status_code;  // request crawler only
  // The request crawler's 3xx answers; the browser crawler's pages that navigated elsewhere.
  std::optional<std::string> location;
  std::optional<std::string> raw_content;  // browser crawler only

  std::string to_json_text() const;
};

// Whole milliseconds of an elapsed time, rounded down.
std::uint64_t whole_millis(std::chrono::nanoseconds elapsed) noexcept;

// An envelope read back by name.
struct FetchedPage {
  std::optional<std::uint64_t> ttfb_millis;
  std::optional<std::uint64_t> total_load_time_millis;
  std::string content;
  std::optional<std::uint16_t> status_code;
  std::optional<std::string> location;

  bool operator==(const FetchedPage&) const = default;
};

// What the page task reads of an envelope: the page and, from the browser crawler, the HTML
// before rendering.
struct ReadEnvelope {
  FetchedPage page;
  std::optional<std::string> raw_content;

  bool operator==(const ReadEnvelope&) const = default;
};

// Never fails: a text that is no envelope (it does not start with "{" after white space, lacks
// the "__ttfb_millis" key or is not JSON) is all content. Members of the wrong type count as
// absent; a missing or non-string "__content" makes the whole text the content.
FetchedPage parse_fetch_envelope(std::string_view text);

// The "__raw_content" string of an envelope; absent for anything else.
std::optional<std::string> take_raw_content(std::string_view text);

// The envelope text through both readers.
ReadEnvelope read_envelope_text(std::string_view text);

// The envelope itself, read as its text would be (invalid UTF-8 repaired as the writer repairs
// it), without writing and parsing the page body once more.
ReadEnvelope read_envelope_record(FetchEnvelope envelope);

// A successful fetch: the envelope and, when the page came from a plain GET, the header fields
// of that answer (the ones a page record keeps). A crawler that only hands over text gives the
// envelope text; a fetch made in this process gives the envelope itself, which the page task
// reads without writing and parsing the page body once more.
class FetchReply {
 public:
  FetchReply(std::string envelope_text, std::optional<http::Headers> headers)
      : headers(std::move(headers)), envelope_(std::move(envelope_text)) {}
  FetchReply(FetchEnvelope envelope, std::optional<http::Headers> headers)
      : headers(std::move(headers)), envelope_(std::move(envelope)) {}

  // The envelope as text, written from the record when the fetch handed one over.
  std::string envelope_text() const;

  // The envelope through both readers; consumes it.
  ReadEnvelope read() &&;

  std::optional<http::Headers> headers;

 private:
  std::variant<std::string, FetchEnvelope> envelope_;
};

struct FetchError {
  std::string message;  // the display text
  // No descriptor came free for the request, or no thread it needed could start, within its
  // wait.
  bool for_want_of_descriptors = false;
};

class FetchResult {
 public:
  FetchResult(FetchReply reply) : state_(std::move(reply)) {}
  FetchResult(FetchError error) : state_(std::move(error)) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }
  FetchReply& value() & {
    assert(ok());
    return *std::get_if<0>(&state_);
  }
  const FetchReply& value() const& {
    assert(ok());
    return *std::get_if<0>(&state_);
  }
  const FetchError& error() const& {
    assert(!ok());
    return *std::get_if<1>(&state_);
  }

 private:
  std::variant<FetchReply, FetchError> state_;
};

}  // namespace tarvelin::crawler
