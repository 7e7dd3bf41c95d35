#pragma once

#include "host/core/commands.h"

namespace velira {

class Shell;

// show_about: brings the About window forward, creating it when there is
// none. Runs as a task off the event loop and replies null when done.
void add_show_about_command(CommandTable& commands, Shell& shell);

}  // namespace velira
