// The command line and the drive settings belong to the stand-in machine.
#include "app/startup.h"
#include "platform/linux_machine.h"

int main(int argc, char** argv) { return platform::run_on_linux(argc, argv, futago_main); }
