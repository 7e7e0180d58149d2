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

// A run of allowed text inside a CDATA section: "]]" closes the section before a ">" that
// would end it, and the ">" opens the next one.
void write_cdata_run(std::string_view run, TextSink& out) {
  constexpr std::string_view kEnd = "]]>";
  std::size_t start = 0;
  for (std::size_t hit = run.find(kEnd); hit != std::string_view::npos;
       hit = run.find(kEnd, start)) {
    out.write(run.substr(start, hit + 2 - start));
    out.write("]]><![CDATA[");
    start = hit + 2;
  }
  out.write(run.substr(start));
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

void write_cdata_section(std::string_view stored, TextSink& out) {
  out.write("<![CDATA[");
  // A forbidden character becomes a JSON escape, which holds neither ']' nor '>', so a "]]>"
  // always lies within one run.
  for_each_xml_run(
      stored, [&out](std::string_view run) { write_cdata_run(run, out); },
      [&out](char32_t c) {
        static constexpr char kHex[] = "0123456789abcdef";
        const char escape[] = {
            '\\',         'u', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF],
            kHex[c & 0xF]};
        out.write(std::string_view(escape, sizeof escape));
      });
  out.write("]]>");
}

std::string cdata_section(std::string_view stored) {
  std::string out;
  StringSink sink(out);
  write_cdata_section(stored, sink);
  return out;
}

OutputStatus generate_xml_report(const SessionPages& pages, const std::string& path) {
  OutputFile file(path);
  file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<pages>\n");
  auto status = pages.for_each([&](const PageWithOutputs& entry) {
    file.write("  <page>\n    <url>");
    file.write(xml_escape(entry.page.url));
    file.write("</url>\n    <status_code>");
    file.write(std::to_string(entry.page.status_code));
    file.write("</status_code>\n    <crawl_timestamp>");
    file.write(xml_escape(entry.page.crawl_timestamp));
    file.write("</crawl_timestamp>\n    <analyzers>\n");
    for (const auto& output : entry.outputs) {
      file.write("      <analyzer name=\"");
      file.write(xml_escape(output.analyzer_name));
      file.write("\">\n        ");
      write_cdata_section(output.output_data, file);
      file.write("\n      </analyzer>\n");
    }
    file.write("    </analyzers>\n  </page>\n");
    return file.status();
  });
  if (!status) return status;
  file.write("</pages>\n");
  return file.close();
}

}  // namespace tarvelin::output
