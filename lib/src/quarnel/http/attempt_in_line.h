// Work that opens descriptors of its own (a file, a database), tried in the line of what waits
// for descriptors, as a request's connection is: a shortage that passes within the wait loses
// nothing, and one that outlasts it is said as the shortage it is.
#pragma once

#include <chrono>
#include <optional>
#include <type_traits>

#include "base/descriptor_shortage.h"
#include "quarnel/http/descriptor_budget.h"

namespace tarvelin::http {

// How attempt_in_line ended: the last attempt's result, none when its turn never came (what
// waited before it held the line to the end), and the shortage (EMFILE or ENFILE) that
// outlasted the wait, 0 when none did.
template <class Result>
struct InLine {
  std::optional<Result> result;
  int shortage = 0;
};

// Runs `attempt` in the line of the process's budget, and again each time the line finds room,
// until a result is true, fails for another reason than a shortage, or the wait ends in vain:
// nothing of the process found room for `wait`.
// `shortage_of` tells from a false result the errno that stopped it; anything but a shortage
// ends the wait at once.
template <class Attempt, class ShortageOf>
InLine<std::invoke_result_t<Attempt&>> attempt_in_line(Attempt attempt, ShortageOf shortage_of,
                                                       std::chrono::milliseconds wait) {
  constexpr int kNotAShortage = -1;
  InLine<std::invoke_result_t<Attempt&>> ended;
  const int error = DescriptorBudget::process().await_room(
      [&] {
        ended.result.emplace(attempt());
        if (*ended.result) return 0;
        const int shortage = shortage_of(*ended.result);
        return base::is_descriptor_shortage(shortage) ? shortage : kNotAShortage;
      },
      wait);
  if (base::is_descriptor_shortage(error)) ended.shortage = error;
  return ended;
}

}  // namespace tarvelin::http
