// The graph pages' copy of D3 7.9.0 (the npm package's d3.min.js, compiled into the library
// with its licence), written beside a graph page so that the page draws without a network.
#pragma once

#include <string>
#include <string_view>

#include "quarnel/output/output_status.h"

namespace tarvelin::output {

// The names the graph templates load the script by and the licence goes under.
inline constexpr std::string_view kD3ScriptFileName = "d3-7.9.0.min.js";
inline constexpr std::string_view kD3LicenceFileName = "d3-7.9.0.LICENSE.txt";

// Writes the script and its licence into `folder` ("" for the current folder), replacing
// files of those names. The system's error of a file that cannot be written.
OutputStatus write_d3_library(const std::string& folder);

}  // namespace tarvelin::output
