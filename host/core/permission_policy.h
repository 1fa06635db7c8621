// Which of a page's permission requests the window grants: the console's own
// page may ask for the device position (the submit screen records where a
// result form was captured; the system's location service still decides
// whether it answers). Everything else, and every request from another page,
// is refused.
#pragma once

#include <string_view>

namespace tallyvane {

enum class PermissionKind { kDevicePosition, kOther };

// page_uri: the address of the page asking; console_origin: "scheme://host[:port]"
// of the console's pages.
bool grants_permission(PermissionKind kind, std::string_view page_uri,
                       std::string_view console_origin);

}  // namespace tallyvane
