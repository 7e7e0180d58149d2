// The error of a crawl that a shortage of descriptors, or of threads, stopped.
#pragma once

#include <cstdint>
#include <string>

namespace tarvelin {

// The shortage (`error`: the errno that told it, EMFILE when 0), the wait it outlasted, and
// what it cost: the URLs never fetched (`unfetched`: those whose request found no descriptor and
// those still waiting) and the pages fetched and analysed but not stored (`not_stored`).
std::string shortage_stop_reason(int error, std::uint64_t unfetched, std::uint64_t not_stored);

// The same for a shortage of threads: `error` is the errno that kept them from starting (EAGAIN
// when 0).
std::string thread_shortage_stop_reason(int error, std::uint64_t unfetched,
                                        std::uint64_t not_stored);

}  // namespace tarvelin
