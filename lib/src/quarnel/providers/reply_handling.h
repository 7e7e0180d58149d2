// What becomes of a provider's successful (2xx) reply: the page's AiAnalysis, or a permanent
// SendError. Nothing here is retried.
#pragma once

#include <string>

#include "base/result.h"
#include "quarnel/providers/send_error.h"

namespace tarvelin {

// Why a reply's body could not be read, in the HTTP client's words.
struct BodyReadError {
  std::string message;
};

// A reply's body as text, or why it could not be read.
using ReplyText = base::Result<std::string, BodyReadError>;

// Each logs the body (a keyed info line that also reaches the host callback), refuses a reply
// whose JSON carries a non-null "error" member, reads the provider's reply record and takes
// the model's text from its first choice or block.
SendResult handle_openai_reply(const ReplyText& body);
SendResult handle_deepseek_reply(const ReplyText& body);
SendResult handle_anthropic_reply(const ReplyText& body);
// Gemini: no error-member test on the raw text; the record's own "error" decides, and read
// failures quote only the body's first 200 characters.
SendResult handle_gemini_reply(const ReplyText& body);

}  // namespace tarvelin
