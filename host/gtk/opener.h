#pragma once

namespace velira {

class Bridge;

// opener.open_url (https addresses, in the system's default handler) and
// opener.open_path (offered, but refused by the permission set).
void register_opener_operations(Bridge& bridge);

}  // namespace velira
