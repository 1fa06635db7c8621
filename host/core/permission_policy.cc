#include "permission_policy.h"

namespace tallyvane {

bool grants_permission(PermissionKind kind, std::string_view page_uri,
                       std::string_view console_origin) {
  if (kind != PermissionKind::kDevicePosition || console_origin.empty()) return false;
  // The origin followed by its path's slash, so "app://localhost.example/" is not
  // taken for "app://localhost".
  return page_uri.size() > console_origin.size() && page_uri.starts_with(console_origin) &&
         page_uri[console_origin.size()] == '/';
}

}  // namespace tallyvane
