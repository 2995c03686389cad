/*
 * Keeps one reason per failed thing and turns them into a single notice, grouped by reason, when
 * the work ends.
 */
#include "console/failure_tally.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/machine.h"

std::string with_thousands(long n) {
  std::string digits = std::to_string(n);
  // Goes from the right so that earlier positions stay valid: 1234567 gets commas at 4, then 1. A
  // negative number stops at 1, or -123456 would become "-,123,456".
  for (int at = static_cast<int>(digits.size()) - 3; at > (n < 0 ? 1 : 0); at -= 3) {
    digits.insert(static_cast<size_t>(at), ",");
  }
  return digits;
}

// try_emplace leaves an existing key alone, which keeps the first reason.
void FailureTally::add(int key, const char* reason) { reason_of_.try_emplace(key, reason); }

void FailureTally::tell(const char* one, const char* many, const char* what) {
  if (reason_of_.empty()) return;
  std::map<std::string, int> count_of;
  for (const auto& [key, reason] : reason_of_) ++count_of[reason];
  // The commonest reason first.
  std::vector<std::pair<std::string, int>> reasons(count_of.begin(), count_of.end());
  // Equal counts stay in the map's alphabetical order.
  std::stable_sort(reasons.begin(), reasons.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  size_t n = reason_of_.size();
  std::string text = std::to_string(n) + " " + (n == 1 ? one : many) + " " + what + ":";
  for (size_t k = 0; k < reasons.size(); ++k) {
    text += (k == 0 ? " " : ", ") + reasons[k].first + " (" + std::to_string(reasons[k].second) + ")";
  }
  dos::notice(text.c_str());
  reason_of_.clear();
}
