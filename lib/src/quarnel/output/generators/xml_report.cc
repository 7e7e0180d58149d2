#include "quarnel/output/generators/xml_report.h"

#include "base/utf8.h"
#include "quarnel/output/output_file.h"

namespace tarvelin::output {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The characters XML 1.0 allows: tab, line feed, carriage return, and U+0020 and above
// except the surrogates, U+FFFE and U+FFFF.
bool is_xml_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Hands `text` over in runs of characters XML allows (to `allowed`) between the characters it
// forbids (to `forbidden`, one by one); ill-formed UTF-8 is handed over as U+FFFD. Stored text
// comes from crawled pages and from the database file, so neither can be trusted to be either.
template <typename Allowed, typename Forbidden>
void for_each_xml_run(std::string_view text, Allowed allowed, Forbidden forbidden) {
  std::size_t run = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if ((byte >= 0x20 && byte < 0x80) || byte == '\t' || byte == '\n' || byte == '\r') {
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    const char32_t c = base::next_code_point(text, pos);
    const bool ill_formed = c == 0xFFFD && text.substr(start, pos - start) != kReplacement;
    if (is_xml_char(c) && !ill_formed) continue;
    if (start > run) allowed(text.substr(run, start - run));
    if (ill_formed) {
      allowed(kReplacement);
    } else {
      forbidden(c);
    }
    run = pos;
  }
  if (pos > run) allowed(text.substr(run, pos - run));
}

// The text with every character XML forbids written as the JSON escape of its code point
// (\u0001, \uffff): inside a JSON string that is the same value, and every stored output is
// JSON.
std::string cdata_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_xml_run(
      text, [&out](std::string_view run) { out.append(run); },
      [&out](char32_t c) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
      });
  return out;
}

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_xml_run(
      text,
      [&out](std::string_view run) {
        for (const char c : run) {
          switch (c) {
            case '&':
              out += "&amp;";
              break;
            case '<':
              out += "&lt;";
              break;
            case '>':
              out += "&gt;";
              break;
            case '"':
              out += "&quot;";
              break;
            case '\'':
              out += "&apos;";
              break;
            default:
              out += c;
          }
        }
      },
      [&out](char32_t) { out.append(kReplacement); });
  return out;
}

std::string cdata_section(std::string_view stored) {
  constexpr std::string_view kEnd = "]]>";
  const std::string clean = cdata_text(stored);
  const std::string_view text = clean;
  std::string out = "<![CDATA[";
  std::size_t start = 0;
  for (std::size_t hit = text.find(kEnd); hit != std::string_view::npos;
       hit = text.find(kEnd, start)) {
    // "]]" closes this section and ">" opens the next one.
    out.append(text.substr(start, hit + 2 - start));
    out += "]]><![CDATA[";
    start = hit + 2;
  }
  out.append(text.substr(start));
  out += "]]>";
  return out;
}

OutputStatus generate_xml_report(const SessionPages& pages, const std::string& path) {
  OutputFile file(path);
  file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<pages>\n");
  std::string block;
  auto status = pages.for_each([&](const PageWithOutputs& entry) {
    block = "  <page>\n    <url>" + xml_escape(entry.page.url) + "</url>\n    <status_code>" +
            std::to_string(entry.page.status_code) + "</status_code>\n    <crawl_timestamp>" +
            xml_escape(entry.page.crawl_timestamp) + "</crawl_timestamp>\n    <analyzers>\n";
    for (const auto& output : entry.outputs) {
      block += "      <analyzer name=\"" + xml_escape(output.analyzer_name) + "\">\n        ";
      block += cdata_section(output.output_data);
      block += "\n      </analyzer>\n";
    }
    block += "    </analyzers>\n  </page>\n";
    file.write(block);
    return file.status();
  });
  if (!status) {
    (void)file.close();
    return status;
  }
  file.write("</pages>\n");
  return file.close();
}

}  // namespace tarvelin::output
