// The real machine: the Linux terminal and file system.
#pragma once

namespace platform {

// Reads the command line and the environment, checks that stdin and stdout
// are a terminal, that the locale's character set can show the screen and
// that the start directory lies on a drive, sets up the terminal, installs
// the machine and runs entry, which ends through Machine::terminate.
// Returns only when it did not start (the status to exit with, after a
// one-line message on stderr, or after --help or --version).
int run_on_linux(int argc, char** argv, void (*entry)());

}  // namespace platform
