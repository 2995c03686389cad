// futago takes no arguments and reads no configuration of its own; the
// drive settings belong to the stand-in machine.
#include "app/startup.h"
#include "platform/linux_machine.h"

int main() { return platform::run_on_linux(futago_main); }
