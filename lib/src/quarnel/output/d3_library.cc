#include "quarnel/output/d3_library.h"

#include <filesystem>

#include "quarnel/output/output_file.h"

namespace tarvelin::output {

namespace embedded {
// Defined in the source that the build generates from the npm package.
std::string_view d3_script() noexcept;
std::string_view d3_licence() noexcept;
}  // namespace embedded

OutputStatus write_d3_library(const std::string& folder) {
  const std::filesystem::path base(folder);
  if (auto status = write_text_file((base / kD3ScriptFileName).string(), embedded::d3_script());
      !status) {
    return status;
  }
  return write_text_file((base / kD3LicenceFileName).string(), embedded::d3_licence());
}

}  // namespace tarvelin::output
