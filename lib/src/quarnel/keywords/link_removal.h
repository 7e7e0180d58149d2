// The removal passes of the text processor: URLs, e-mail addresses and domain names in free
// text, each match replaced by one space.
//
// Each pass gives exactly what replacing every match of its pattern (leftmost-first,
// non-overlapping, Perl rules with Unicode \b and \s) would give, in time linear in the text.
// A backtracking regex engine takes time quadratic in the length of some runs on the last two
// patterns (a megabyte of "a-a-a-...a.bc_" takes it half a minute), so each pass is a scan
// written for its pattern. It looks only where a match can be: a URL holds "://", an e-mail
// address "@", a domain name a "." between a lower-case letter or digit and two lower-case
// letters.
#pragma once

#include <string>
#include <string_view>

namespace tarvelin::keywords {

// Each takes valid UTF-8. When the pattern matches, `out` receives the text with every match
// replaced by one space and the result is true; otherwise `out` is left alone.

// "https?://[^\s]+".
bool remove_urls(std::string_view text, std::string& out);

// "\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Z|a-z]{2,}\b"
bool remove_email_addresses(std::string_view text, std::string& out);

// "\b([a-z0-9]+(-[a-z0-9]+)*\.)+[a-z]{2,}\b"
bool remove_domain_names(std::string_view text, std::string& out);

}  // namespace tarvelin::keywords
