// Time stamps as the library writes them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tarvelin::base {

// UTC RFC 3339: "YYYY-MM-DDTHH:MM:SS[.f]+00:00". The fraction is absent when the nanoseconds
// are zero, else 3 digits for whole milliseconds, 6 for whole microseconds, otherwise 9.
// Texts of this form sort as plain text in time order.
std::string format_rfc3339_utc(std::chrono::system_clock::time_point when);
std::string now_rfc3339_utc();

// Local time as "%Y-%m-%d %H:%M:%S".
std::string format_local_time(std::chrono::system_clock::time_point when);
std::string now_local_time();

// Seconds since the Unix epoch.
std::int64_t unix_seconds_now();

}  // namespace tarvelin::base
