// Writes the step headers of the engine's runs (StepHeaderFile) to the file
// named by its argument; the build runs it to make step_headers.env.
#include <cstdio>
#include <fstream>

#include "step_header_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_step_headers OUTPUT\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << velmor::StepHeaderFile();
  out.close();
  if (!out) {
    std::fprintf(stderr, "write_step_headers: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
