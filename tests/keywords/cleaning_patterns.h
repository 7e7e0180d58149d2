// The patterns of the text processor's cleaning passes, compiled by the regex engine: the
// tests hold the processor's scans to what these give.
#pragma once

#include "base/regex.h"

namespace tarvelin::keywords {

inline const base::Regex& url_pattern() {
  static const base::Regex& pattern = base::Regex::builtin(R"(https?://[^\s]+)");
  return pattern;
}

inline const base::Regex& email_pattern() {
  static const base::Regex& pattern =
      base::Regex::builtin(R"(\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Z|a-z]{2,}\b)");
  return pattern;
}

inline const base::Regex& domain_pattern() {
  static const base::Regex& pattern =
      base::Regex::builtin(R"(\b([a-z0-9]+(-[a-z0-9]+)*\.)+[a-z]{2,}\b)");
  return pattern;
}

inline const base::Regex& non_word_pattern() {
  static const base::Regex& pattern = base::Regex::builtin(R"([^\p{L}\p{N}\s_-])");
  return pattern;
}

}  // namespace tarvelin::keywords
