#include "base/open_descriptors.h"

#include <dirent.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>

#include "base/descriptor_limit.h"

namespace tarvelin::base {
namespace {

// Past this, a limit is not asked after descriptor by descriptor: so high a limit is not the
// one a host program runs short of.
constexpr std::size_t kMostAskedAfter = std::size_t{1} << 16;

// Up to this limit, asking after every descriptor costs about what listing /proc does.
constexpr std::size_t kAskedAfterFirst = 4096;

std::optional<std::size_t> count_listed(DIR* listing, std::size_t limit) {
  const int own = ::dirfd(listing);
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const char* name = entry->d_name;
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(name, name + std::strlen(name), number);
    if (error != std::errc() || *end != '\0') continue;  // "." and ".."
    if (number < limit && number != static_cast<std::size_t>(own)) ++count;
  }
  return count;
}

// poll() marks each descriptor that is not open POLLNVAL, and needs no descriptor of its own.
std::optional<std::size_t> count_polled(std::size_t limit) {
  std::array<pollfd, 256> batch{};
  std::size_t count = 0;
  const std::size_t end = std::min(limit, kMostAskedAfter);
  for (std::size_t first = 0; first < end; first += batch.size()) {
    const std::size_t size = std::min(batch.size(), end - first);
    for (std::size_t i = 0; i < size; ++i) {
      batch[i] = {static_cast<int>(first + i), 0, 0};
    }
    if (::poll(batch.data(), size, 0) < 0) return std::nullopt;
    count += static_cast<std::size_t>(
        std::count_if(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(size),
                      [](const pollfd& entry) { return (entry.revents & POLLNVAL) == 0; }));
  }
  return count;
}

}  // namespace

std::optional<std::size_t> open_descriptor_count() noexcept {
  const std::size_t limit = descriptor_limit();
  if (limit <= kAskedAfterFirst) {
    if (const auto polled = count_polled(limit)) return polled;
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir("/proc/self/fd"), &::closedir);
  if (listing) return count_listed(listing.get(), limit);
  return count_polled(limit);
}

std::size_t free_descriptor_count() noexcept {
  const std::size_t limit = descriptor_limit();
  return limit - std::min(limit, open_descriptor_count().value_or(0));
}

}  // namespace tarvelin::base
