// "word_cloud.json" of the HTML folder's visualizations: the most frequent words of the page
// titles.
#pragma once

#include <string>

#include "quarnel/output/output_status.h"
#include "quarnel/output/session_pages.h"

namespace tarvelin::output {

// The file's pretty-printed text in `out`: at most 100 {text, value} items, most frequent
// first (equal counts in order of first use). A word is a white-space-separated piece of a
// title kept to its letters and digits and lower-cased, counted when it has at least 4 bytes
// of UTF-8. Only reading the session can fail.
OutputStatus generate_word_cloud(const SessionPages& pages, std::string& out);

}  // namespace tarvelin::output
