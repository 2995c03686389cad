// Both searches step by step as first written: every candidate pair opened
// and compared from scratch, byte for byte (the sound comparison), and the
// repeated-pair test reading the whole pair table. The program's searches
// must show and record exactly what these do.
#pragma once

void reference_search_cross();
void reference_search_single_dir();
