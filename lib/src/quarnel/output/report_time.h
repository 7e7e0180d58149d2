// Stored times as the HTML reports show them: to the second, in local time, like the index's
// "Generated on" line, instead of the RFC 3339 text with its fraction and offset.
#pragma once

#include <string>
#include <string_view>

namespace tarvelin::output {

// "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+hh:mm|-hh:mm)" as local "%Y-%m-%d %H:%M:%S"; any other
// text is returned as it stands.
std::string report_time(std::string_view stored);

}  // namespace tarvelin::output
