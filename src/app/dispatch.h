// The search dispatch behind G on the main screen.
#pragma once

// Chooses the search (or the report) from both sides' marks and drives, runs
// it and opens the result screen when pairs were found. The main screen is
// left covered: its loop draws it anew.
void dispatch_search();
