// Follow-up questions: a question such as "now only for blog pages" after a topic question
// takes over the remembered topics and page scope, and is remembered in turn.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quarnel/questions/metrics_query_plan.h"
#include "quarnel/questions/nl_session_context.h"

namespace tarvelin::questions {

// Adjusts `plan` from the session's remembered query when memory is on and the question is a
// follow-up, and returns the names of the changes in the order made ("inherited_include_topic",
// "applied_follow_up_page_scope", ...); empty when nothing changed.
std::vector<std::string> apply_follow_up(MetricsQueryPlan& plan, const NlSessionContext& context,
                                         std::string_view question);

// What the memory keeps of an executed plan and its question.
RememberedQuery remembered_query(const MetricsQueryPlan& plan, std::string_view question);

}  // namespace tarvelin::questions
