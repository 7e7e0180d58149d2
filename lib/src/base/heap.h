// The process heap.
#pragma once

namespace tarvelin::base {

// Hands the heap's free memory back to the system. The allocator keeps what a thread freed for
// that thread's later use, so after one thread worked through a large document the memory
// stays resident, once per thread that did such work. Costs a walk over the free memory:
// call it after large, rare pieces of work, not after every small one.
void release_free_heap_memory() noexcept;

}  // namespace tarvelin::base
