// The program's entry: everything happens in the start-up module.
#include "app/program.h"

int main(int argc, char** argv) { return app::RunProgram(argc, argv); }
