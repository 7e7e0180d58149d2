#include "quarnel/output/generators/xml_report.h"

#include "quarnel/output/output_file.h"

namespace tarvelin::output {

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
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
  return out;
}

std::string cdata_section(std::string_view text) {
  constexpr std::string_view kEnd = "]]>";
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
