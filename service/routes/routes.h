// Route families of the local service, one source file each. Each adds its
// routes through the router, which does every access check.
#pragma once

#include "routes/router.h"

namespace tallyvane::routes {

// GET/POST /desktop/authorize: the product web site's approval page.
void add_approval_page(Router& router);
// POST /api/tallyvane/desktop/token and /api/tallyvane/desktop/refresh.
void add_token_routes(Router& router);
// GET /api/auth/self/profile.
void add_profile_routes(Router& router);
// Campaign list and record, lead prefill, membership.
void add_campaign_routes(Router& router);
// GET /api/tallyvane/parties.
void add_party_routes(Router& router);
// GET /api/tallyvane/campaigns/{id}/notifications.
void add_notification_routes(Router& router);
// GET /api/flags/evaluate/{flag}.
void add_flag_routes(Router& router);
// Dashboard: GET .../polls and .../mobilization/overview.
void add_outlook_routes(Router& router);

// Photo uploads: presign, presigned PUT target, confirm, resumable sessions,
// and the stored photos at their public addresses.
void add_upload_routes(Router& router);

// Adds every family above.
void add_all(Router& router);

}  // namespace tallyvane::routes
