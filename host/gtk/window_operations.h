#pragma once

namespace velira {

class Bridge;

// window.* operations on the calling window. Only set_title and destroy
// have grants; the others are offered so that the permission set, not
// their absence, is what refuses them.
void register_window_operations(Bridge& bridge);

}  // namespace velira
