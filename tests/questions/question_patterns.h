// The patterns the extractors and the question plans used to run on a backtracking engine,
// compiled by the regex engine: the tests hold the linear-time scans to what these give.
#pragma once

#include "base/regex.h"

namespace tarvelin::questions {

inline const base::Regex& bare_domain_pattern() {
  static const base::Regex& pattern =
      base::Regex::builtin(R"(\b(?:[a-zA-Z0-9-]+\.)+[a-zA-Z]{2,}\b)");
  return pattern;
}

inline const base::Regex& bare_domain_with_path_pattern() {
  static const base::Regex& pattern =
      base::Regex::builtin(R"(\b(?:[a-zA-Z0-9-]+\.)+[a-zA-Z]{2,}(?:/[\w\-\./%#\?=&~]*)?\b)");
  return pattern;
}

inline const base::Regex& about_pattern() {
  static const base::Regex& pattern = base::Regex::builtin(
      R"(about\s+([a-z0-9\-_\s]+?)(?:\s+(?:with|where|that|on|in)\b|[\?\.,!]|$))");
  return pattern;
}

// The include topic's pattern: the about pattern that also ends before a "not about".
inline const base::Regex& include_about_pattern() {
  static const base::Regex& pattern = base::Regex::builtin(
      R"(about\s+([a-z0-9\-_\s]+?)(?:\s+(?:with|where|that|on|in|not\s+about)\b|[\?\.,!]|$))");
  return pattern;
}

inline const base::Regex& not_about_pattern() {
  static const base::Regex& pattern = base::Regex::builtin(
      R"(not\s+about\s+([a-z0-9\-_\s]+?)(?:\s+(?:with|where|that|on|in)\b|[\?\.,!]|$))");
  return pattern;
}

inline const base::Regex& ends_with_not_pattern() {
  static const base::Regex& pattern = base::Regex::builtin(R"(not\s+\z)");
  return pattern;
}

inline const base::Regex& compare_pattern() {
  static const base::Regex& pattern =
      base::Regex::builtin(R"((?i)\bcompare\s+([a-z0-9\-_\s]+?)\s+vs\.?\s+([a-z0-9\-_\s]+?))"
                           R"((?:\s+(?:topic|topics|page|pages)\b|[\?\.,!]|$))");
  return pattern;
}

inline const base::Regex& follow_up_exclude_pattern() {
  static const base::Regex& pattern = base::Regex::builtin(
      R"((?i)\bexclude\s+([a-z0-9\-_\s]+?)(?:\s+(?:pages?|urls?)\b|[\?\.,!]|$))");
  return pattern;
}

inline const base::Regex& follow_up_only_for_pattern() {
  static const base::Regex& pattern = base::Regex::builtin(
      R"((?i)\bonly\s+for\s+([a-z0-9\-_\s]+?)(?:\s+(?:pages?|urls?)\b|[\?\.,!]|$))");
  return pattern;
}

}  // namespace tarvelin::questions
