/*
 * Hands the command line to Run, flushes stdout, then exits with Run's status.
 */
#include <cstdio>

#include "app/run.h"

int main(int argc, char** argv) {
  const int status = wendro::app::Run(argc, argv);
  std::fflush(stdout);
  return status;
}
