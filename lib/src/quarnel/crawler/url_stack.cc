#include "quarnel/crawler/url_stack.h"

#include <utility>

namespace tarvelin::crawler {

void UrlStack::push_back(std::string url) {
  urls_.push_back(std::move(url));
  waiting_.insert(urls_.back());
}

bool UrlStack::push_new(std::string url) {
  if (waiting_.contains(url)) return false;
  push_back(std::move(url));
  return true;
}

std::string UrlStack::pop_back() {
  std::string& last = urls_.back();
  // Only the copy the set refers to takes the URL out of it; an older copy still waits.
  if (const auto found = waiting_.find(last);
      found != waiting_.end() && found->data() == last.data()) {
    waiting_.erase(found);
  }
  std::string url = std::move(last);
  urls_.pop_back();
  return url;
}

void UrlStack::clear() {
  waiting_.clear();
  urls_.clear();
}

}  // namespace tarvelin::crawler
