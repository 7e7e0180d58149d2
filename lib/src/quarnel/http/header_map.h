// HTTP header names to values, one value per name: the form in which the page analysis reads a
// response's headers and a page row stores them.
#pragma once

#include <map>
#include <string>

namespace tarvelin::http {

using HeaderMap = std::map<std::string, std::string>;

}  // namespace tarvelin::http
