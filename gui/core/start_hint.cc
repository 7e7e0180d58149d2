/*
 * Posts the opening hint as one message of five runs; those with std::nullopt name no colour of
 * their own.
 */
#include "core/start_hint.h"

namespace tarvelin::gui {

void PrintStartHint(OutputSink& out) {
  out.post(OutputMessage{{"Type ", std::nullopt},
                         {"crawl <url>", kCommandColor},
                         {" to begin a new crawl, or ", std::nullopt},
                         {"help", kCommandColor},
                         {" for a list of commands\n", std::nullopt}});
}

}  // namespace tarvelin::gui
