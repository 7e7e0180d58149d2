// The error of a crawl that a shortage of descriptors stopped.
#pragma once

#include <cstdint>
#include <string>

namespace tarvelin {

// The shortage (`error`: the errno that told it, EMFILE when 0), the wait it outlasted, and
// what it cost: the URLs never fetched (`unfetched`: those whose request found no descriptor and
// those still waiting) and the pages fetched and analysed but not stored (`not_stored`).
std::string shortage_stop_reason(int error, std::uint64_t unfetched, std::uint64_t not_stored);

}  // namespace tarvelin
