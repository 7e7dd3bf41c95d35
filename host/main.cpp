/*
 * Passes the command line to velira::run and does nothing else.
 */
#include "host/gtk/application.h"

int main(int argc, char** argv) { velira::run(argc, argv); }
