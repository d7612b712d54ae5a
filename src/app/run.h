#pragma once
// The run driver: command line, the fixed order of phases, the exit status.

namespace wendro::app {

void Print_Banner();
void Print_Usage();

// Runs the whole migration once and gives the run status, which becomes the
// process exit status.
int Run(int argc, char** argv);

}  // namespace wendro::app
