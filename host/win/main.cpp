/*
 * Enters the program and returns run's result as the exit status.
 */
#include <windows.h>

#include "host/win/application.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return velira::run(); }
