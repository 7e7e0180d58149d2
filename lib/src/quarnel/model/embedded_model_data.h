// The sentence model's built-in data: its configuration and its tokenizer description
// (lib/data/model), compiled into the library.
#pragma once

#include <string_view>

namespace tarvelin::model::embedded {

// Defined in the source that the build generates from lib/data (tarvelin_embed_files).
std::string_view model_config() noexcept;
std::string_view tokenizer_description() noexcept;

}  // namespace tarvelin::model::embedded
