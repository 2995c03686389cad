// What a piece of work could not do, counted by the host's reasons and told
// outside the DOS screen when the work ends (the DOS screen keeps its own
// messages): "12 files could not be read: Input/output error (10), Too many
// open files (2)".
#pragma once

#include <map>
#include <string>

// A count as these lines give it: "10,000".
std::string with_thousands(long n);

class FailureTally {
 public:
  // Thing `key` failed for `reason`; a thing counts once, for its first
  // reason.
  void add(int key, const char* reason);
  // Tells how many failed and why, e.g. tell("file", "files", "could not
  // be read"); nothing when none did. Then counts afresh.
  void tell(const char* one, const char* many, const char* what);

 private:
  std::map<int, std::string> reason_of_;
};
