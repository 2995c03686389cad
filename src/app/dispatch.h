// The search dispatch behind G on the main screen.
#pragma once

// Chooses the search (or the report) from both sides' marks and drives, runs
// it, opens the result screen when pairs were found and rebuilds the main
// screen.
void dispatch_search();
