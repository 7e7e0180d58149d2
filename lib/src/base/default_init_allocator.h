// An allocator for buffers whose elements are written before they are read: resize() leaves
// the elements it adds default-initialised, which for numbers and chars means unset, and so
// spares clearing memory that is overwritten at once.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace tarvelin::base {

template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() = default;
  template <typename U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

  template <typename U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

}  // namespace tarvelin::base
