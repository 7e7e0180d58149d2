// The benchmark process's own memory figures, in MiB.
#pragma once

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace tarvelin::bench {

// Resident memory now (VmRSS).
inline double resident_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

// The highest resident memory since the process started.
inline double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace tarvelin::bench
