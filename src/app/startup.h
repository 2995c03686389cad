// Start-up and shutdown: the program's entry and its normal exit.
#pragma once

// The whole program, from the console set-up to the exit. Never returns: it
// ends through dos::terminate.
[[noreturn]] void futago_main();

void show_startup_banner();
// Claims the record streams and sets the initial state; on failure it shows
// the message and ends the program itself.
void init_program();
// Returns right after the clock's seconds have changed twice.
void wait_clock_second();
