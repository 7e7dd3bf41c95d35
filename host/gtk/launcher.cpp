// The program's entry on Linux: a small launcher linking GIO alone. A launch
// while the program runs hands its files over and exits in a few
// milliseconds, before any of GTK or WebKit would have loaded; any other
// launch becomes the host program.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/core/info_options.h"
#include "host/gtk/hand_over.h"
#include "host/gtk/host_program.h"

int main(int argc, char** argv) {
  // --help and --version: answered here, a running window left alone.
  // Arguments that are not UTF-8 are reported by whoever reads the paths.
  if (const auto answer = velira::info_answer(std::vector<std::string>(argv, argv + argc))) {
    std::fputs(answer->c_str(), stdout);
    return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
  }
  // The running instance answers 0 for every launch it takes; anything else
  // means it went away before taking this one, and this launch starts anew.
  if (const auto status = velira::hand_over_to_running_instance(argc, argv); status == EXIT_SUCCESS) {
    return EXIT_SUCCESS;
  }
  velira::become_host(argv);
}
