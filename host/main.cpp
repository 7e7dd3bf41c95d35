#include "host/gtk/shell.h"

int main(int argc, char** argv) { velira::run(argc, argv); }
