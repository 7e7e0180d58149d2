/*
 * Trims the C library's heap, asking it to keep no spare room at the top.
 */
#include "base/heap.h"

#include <malloc.h>

namespace tarvelin::base {

void release_free_heap_memory() noexcept { malloc_trim(0); }

}  // namespace tarvelin::base
