// The XML document of a session: each page with its URL, status and crawl time, and every
// stored output inside a CDATA section exactly as stored.
#pragma once

#include <string>
#include <string_view>

#include "quarnel/output/output_status.h"
#include "quarnel/output/session_pages.h"
#include "quarnel/output/text_sink.h"

namespace tarvelin::output {

// Replaces & < > " ' by their entities, and every character XML forbids (control
// characters, U+FFFE, U+FFFF) and every ill-formed UTF-8 sequence by U+FFFD.
std::string xml_escape(std::string_view text);

// `<![CDATA[...]]>` around `text`; a "]]>" inside it is split across two sections, so stored
// data cannot end the section early and inject markup. A character XML forbids is written as
// its JSON escape (\u0001), which keeps a stored JSON value; ill-formed UTF-8 becomes U+FFFD.
std::string cdata_section(std::string_view text);
// The same, written to `out` as it is made.
void write_cdata_section(std::string_view text, TextSink& out);

OutputStatus generate_xml_report(const SessionPages& pages, const std::string& path);

}  // namespace tarvelin::output
