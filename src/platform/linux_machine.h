// The real machine: the Linux terminal and file system.
#pragma once

namespace platform {

// Checks that stdin and stdout are a terminal and that the start directory
// lies on a drive, sets up the terminal, installs the machine and runs entry,
// which ends through Machine::terminate. Returns only when it could not start
// (the status to exit with, after a one-line message on stderr).
int run_on_linux(void (*entry)());

}  // namespace platform
