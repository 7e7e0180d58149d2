// The time of the program's own files (session stamps, the suffix of a file kept aside), behind
// an interface so that tests can fix it.
#pragma once

#include <ctime>
#include <string>

namespace tarvelin::gui {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::time_t now() const = 0;
};

class SystemClock : public Clock {
 public:
  std::time_t now() const override;
};

// The local time as "%Y-%m-%dT%H:%M:%S" (19 characters, no zone).
std::string NowLocalIso(const Clock& clock);

// The local time as "%Y%m%d-%H%M%S", for names of files.
std::string LocalTimeSuffix(const Clock& clock);

}  // namespace tarvelin::gui
