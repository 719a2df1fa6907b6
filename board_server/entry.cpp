// The process entry: the runtime's application start runs program_start.
#include "board_server/handlers.h"
#include "platform/runtime.h"

int main(int argc, char** argv) { return platform::run_application(argc, argv, program_start); }
