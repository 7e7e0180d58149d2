// The removal passes of the text processor: URLs, e-mail addresses and domain names in free
// text, each match replaced by one space.
//
// Each pass gives exactly what replacing every match of its pattern (leftmost-first,
// non-overlapping) would give, but looks only where a match can be: URLs start with "http",
// an e-mail address holds "@", a domain name holds a "." between a lower-case letter or digit
// and two lower-case letters. Only the stretches around those places go to the regex engine.
#pragma once

#include <string>
#include <string_view>

namespace tarvelin::semantic {

// Each takes valid UTF-8. When the pattern matches, `out` receives the text with every match
// replaced by one space and the result is true; otherwise `out` is left alone.

// "https?://[^\s]+", \s being Unicode's White_Space.
bool remove_urls(std::string_view text, std::string& out);

// "\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Z|a-z]{2,}\b"
bool remove_email_addresses(std::string_view text, std::string& out);

// "\b([a-z0-9]+(-[a-z0-9]+)*\.)+[a-z]{2,}\b"
bool remove_domain_names(std::string_view text, std::string& out);

}  // namespace tarvelin::semantic
