#pragma once

namespace velira {

class Bridge;
class Shell;

// The shell operations hostBridge offers besides the host commands.
void register_operations(Shell& shell, Bridge& bridge);

}  // namespace velira
