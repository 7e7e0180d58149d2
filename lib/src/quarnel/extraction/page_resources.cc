#include "quarnel/extraction/page_resources.h"

#include <cstdint>
#include <optional>

#include "quarnel/page_facts/link_text_set.h"
#include "quarnel/page_result/entry_room.h"
#include "quarnel/page_result/output_budget.h"
#include "quarnel/page_result/stored_size.h"

namespace tarvelin {
namespace {

using base::Url;

std::string_view without_www(std::string_view host) {
  if (host.starts_with("www.")) host.remove_prefix(4);
  return host;
}

bool is_internal_url(const Url& site_url, const Url& url) {
  return url.scheme() == site_url.scheme() &&
         without_www(url.hostname()) == without_www(site_url.hostname());
}

// The URL a resource list holds for a reference read as `reading`: its absolute URL, read on
// its own when it is an http(s) URL, else resolved against the document base; none for
// "javascript:", "mailto:" and "tel:" references and for references that do not resolve,
// which the lists hold as written.
const Url* resource_url(const LinkReference& reference, const UrlReading& reading) {
  const std::string_view text = reference.cleaned();
  if (text.starts_with("javascript:") || text.starts_with("mailto:") || text.starts_with("tel:")) {
    return nullptr;
  }
  const Url* absolute = reading.absolute();
  if (absolute && (absolute->scheme() == "http" || absolute->scheme() == "https")) {
    return absolute;
  }
  return reading.resolved();
}

// The text a resource list holds for `reference`, whose URL is read into `reading`; `url` is
// set to the URL the text comes from, or null when the text is the reference as written.
std::string_view resource_text(const PageLinks& links, const LinkReference& reference,
                               UrlReading& reading, const Url*& url) {
  url = resource_url(reference, links.url(reference, reading));
  // Dropping the fragment changes neither the scheme nor the host.
  return url ? url->href_without_fragment() : reference.cleaned();
}

// A list built within the room it has: past the first entry that does not fit, entries are
// counted, not built. `copies` is how often the stored result holds each entry.
//
// No stored string takes more than six bytes a byte of its text (an escape each) and three
// besides: while those bounds fit the room, the entries are built without their exact sizes,
// which are taken only once the room may run short, as it never does on most pages.
class ListInRoom {
 public:
  ListInRoom(std::vector<std::string>& list, std::uint64_t room, std::uint64_t copies = 1)
      : list_(list), room_(room), left_(room), copies_(copies), settled_(list.size()) {}

  void add(std::string_view text) {
    if (!room_.open()) {
      room_.skip();
      return;
    }
    const std::uint64_t bound = copies_ * (6 * std::uint64_t{text.size()} + 3);
    if (bound > left_ - unsettled_) {
      settle();
      const std::uint64_t cost = copies_ * stored_string_size(text);
      if (!room_.take(cost)) return;
      left_ -= cost;
      ++settled_;
    } else {
      unsettled_ += bound;
    }
    list_.emplace_back(text);
  }
  std::vector<std::string>& list() noexcept { return list_; }
  std::size_t not_built() const noexcept { return room_.not_built(); }

 private:
  // Takes the exact sizes of the entries built on their bounds, which fit as their bounds did.
  void settle() {
    for (; settled_ < list_.size(); ++settled_) {
      const std::uint64_t cost = copies_ * stored_string_size(list_[settled_]);
      room_.take(cost);
      left_ -= cost;
    }
    unsettled_ = 0;
  }

  std::vector<std::string>& list_;
  EntryRoom room_;
  std::uint64_t left_;           // the room less the exact sizes taken
  std::uint64_t unsettled_ = 0;  // the bounds of the entries built since
  std::uint64_t copies_;
  std::size_t settled_;  // the entries before it have their exact sizes taken
};

// A link list that holds each text once. The set of texts met holds none of them: a text met
// before is read again from its reference (or the list, for the texts the list held at the
// start) when it must be compared, so de-duplication stays linear without a copy of each link.
// Texts met past the list's room are counted once each, as fitting the whole list would.
class UniqueList {
 public:
  UniqueList(std::vector<std::string>& list, std::uint64_t room)
      : list_(list, room, 2), held_(static_cast<std::uint32_t>(list.size())) {
    for (std::uint32_t number = 0; number < held_; ++number) {
      seen_.insert(number, list[number], [&](std::uint32_t held) { return held_text(held); });
    }
  }

  // Adds `text`, the text of reference `reference`, unless the list met it before;
  // `reference_text(number)` reads the text of an earlier reference again.
  template <typename ReferenceText>
  void add(std::uint32_t reference, std::string_view text, ReferenceText&& reference_text) {
    const auto text_of = [&](std::uint32_t number) {
      return number < held_ ? held_text(number) : reference_text(number - held_);
    };
    if (seen_.insert(held_ + reference, text, text_of).second) list_.add(text);
  }
  std::size_t not_built() const noexcept { return list_.not_built(); }

 private:
  std::string_view held_text(std::uint32_t number) { return list_.list()[number]; }

  ListInRoom list_;
  std::uint32_t held_;  // the texts the list held at the start
  LinkTextSet seen_;
};

}  // namespace

bool is_internal_link(const Url& site_url, std::string_view candidate) {
  const std::optional<Url> url = Url::parse(candidate);
  if (!url) return candidate.find("://") == std::string_view::npos;
  return is_internal_url(site_url, *url);
}

void extract_page_resources(PageResources& resources, const Url& site_url, const Url& page_url,
                            const PageFacts& facts) {
  const PageLinks& links = facts.links(page_url);
  const std::vector<LinkReference>& references = links.references();
  // The fitting keeps each list's entries up to the first that does not fit, the later lists of
  // a section in what the earlier ones leave; so each list may take its section's whole room.
  const std::uint64_t link_room = facts.room(OutputSection::kLinks);
  const std::uint64_t resource_room = facts.room(OutputSection::kResources);
  UniqueList internal(resources.internal_links, link_room);
  UniqueList external(resources.external_links, link_room);
  ListInRoom stylesheets(resources.stylesheets, resource_room);
  ListInRoom scripts(resources.scripts, resource_room);
  ListInRoom images(resources.images, resource_room);

  UrlReading reading;
  UrlReading earlier;  // an earlier reference's, read again to compare texts
  const auto earlier_text = [&](std::uint32_t number) {
    const Url* url = nullptr;
    return resource_text(links, references[number], earlier, url);
  };
  for (std::uint32_t number = 0; number < references.size(); ++number) {
    const LinkReference& reference = references[number];
    const Url* url = nullptr;
    const std::string_view text = resource_text(links, reference, reading, url);
    switch (reference.kind()) {
      case ReferenceKind::kAnchor: {
        // Text kept as written is internal when it reads as a URL of the site, or when it is
        // no URL and names no other site.
        const Url* own = url ? url : reading.absolute();
        const bool internal_link =
            own ? is_internal_url(site_url, *own) : text.find("://") == std::string_view::npos;
        (internal_link ? internal : external).add(number, text, earlier_text);
        break;
      }
      case ReferenceKind::kStylesheet:
        stylesheets.add(text);
        break;
      case ReferenceKind::kScript:
        scripts.add(text);
        break;
      case ReferenceKind::kImage:
        images.add(text);
        break;
    }
  }
  resources.not_built.internal_links += internal.not_built();
  resources.not_built.external_links += external.not_built();
  resources.not_built.stylesheets += stylesheets.not_built();
  resources.not_built.scripts += scripts.not_built();
  resources.not_built.images += images.not_built();
}

}  // namespace tarvelin
