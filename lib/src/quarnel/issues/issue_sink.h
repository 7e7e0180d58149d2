// Where a check hands over its issues one at a time, as it finds them, so that a page with one
// issue per element never holds the whole list when its receiver keeps only a few.
#pragma once

#include <utility>
#include <vector>

#include "quarnel/issues/warning_output.h"

namespace tarvelin {

class IssueSink {
 public:
  virtual ~IssueSink() = default;

  virtual void add(WarningOutput issue) = 0;
};

// Keeps every issue it is handed, in order, at the end of a list the caller owns.
class IssueList final : public IssueSink {
 public:
  explicit IssueList(std::vector<WarningOutput>& issues) : issues_(issues) {}

  void add(WarningOutput issue) override { issues_.push_back(std::move(issue)); }

 private:
  std::vector<WarningOutput>& issues_;
};

}  // namespace tarvelin
