// A process short of file descriptors: how to tell, and how to say so.
#pragma once

#include <cstddef>
#include <string>

namespace tarvelin::base {

// Whether `error` (an errno value) says that no descriptor was free: EMFILE for the process's
// own limit, ENFILE for the system's.
bool is_descriptor_shortage(int error) noexcept;

// Up to `count` descriptors (eight at most: what one connection or lookup opens) opened and held
// until this is destroyed, so that what is opened meanwhile finds that many fewer free.
class DescriptorHold {
 public:
  explicit DescriptorHold(std::size_t count) noexcept;
  ~DescriptorHold();
  DescriptorHold(const DescriptorHold&) = delete;
  DescriptorHold& operator=(const DescriptorHold&) = delete;

  // 0 when all could be opened, else the errno of the first that could not.
  int error() const noexcept { return error_; }

 private:
  static constexpr std::size_t kMostHeld = 8;
  int held_[kMostHeld];
  std::size_t count_ = 0;
  int error_ = 0;
};

// What the process can open now: opens `count` descriptors and closes them again. 0 when all
// could be opened, else the errno of the first that could not. A failure whose cause is hidden
// (a library that reports only "cannot open") was a shortage when this finds none free.
int room_for_descriptors(std::size_t count) noexcept;

// The text of a shortage `error`, naming the process's limit for EMFILE: "too many open files:
// all 64 descriptors this process may hold are in use".
std::string descriptor_shortage_text(int error);

}  // namespace tarvelin::base
