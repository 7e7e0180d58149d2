// The BERT text normaliser of the sentence model's tokenizer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::model {

struct BertNormalizerOptions {
  bool clean_text = true;
  bool handle_chinese_chars = true;
  std::optional<bool> strip_accents;  // unset: follows `lowercase`
  bool lowercase = true;
};

// In this order: clean (NUL, U+FFFD and control characters other than tab, line feed and
// carriage return removed; White_Space characters become blanks), a blank on each side of every CJK
// ideograph, accents stripped (canonical decomposition, non-spacing marks removed), and every
// character lower-cased on its own. Ill-formed UTF-8 reads as U+FFFD.
std::string bert_normalize(std::string_view text, const BertNormalizerOptions& options);

}  // namespace tarvelin::model
