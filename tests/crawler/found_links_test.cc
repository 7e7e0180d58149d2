#include "quarnel/crawler/found_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvelin::crawler {
namespace {

std::vector<std::string> texts(const FoundLinks& links) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < links.size(); ++i) out.emplace_back(links[i]);
  return out;
}

// Packed links read back as they were given, empty ones and repeats included, whether they
// came as a list or one by one into reserved room.
TEST(FoundLinks, ReadBackInTheirOrder) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {""},
      {"https://a.example/", "", "https://a.example/", "/x"},
      {std::string(300, 'p'), "q"},
  };
  for (const auto& links : cases) {
    EXPECT_EQ(texts(FoundLinks(links)), links);
    FoundLinks pushed;
    pushed.reserve(links.size(), 4);
    for (const std::string& link : links) pushed.push_back(link);
    EXPECT_EQ(texts(pushed), links);
    EXPECT_EQ(pushed.empty(), links.empty());
    pushed.release();
    EXPECT_TRUE(pushed.empty());
    pushed.push_back("after");
    EXPECT_EQ(texts(pushed), std::vector<std::string>{"after"});
  }
}

}  // namespace
}  // namespace tarvelin::crawler
