// Route families of the local service, one source file each.
#pragma once

#include <httplib.h>

#include "server/context.h"

namespace tallyvane::routes {

// GET/POST /desktop/authorize: the product web site's approval page.
void add_approval_page(httplib::Server& server, ServiceContext& ctx);
// POST /api/tallyvane/desktop/token and /api/tallyvane/desktop/refresh.
void add_token_routes(httplib::Server& server, ServiceContext& ctx);
// GET /api/auth/self/profile.
void add_profile_routes(httplib::Server& server, ServiceContext& ctx);
// Campaign list and record, lead prefill, membership.
void add_campaign_routes(httplib::Server& server, ServiceContext& ctx);
// GET /api/tallyvane/parties.
void add_party_routes(httplib::Server& server, ServiceContext& ctx);
// GET /api/tallyvane/campaigns/{id}/notifications.
void add_notification_routes(httplib::Server& server, ServiceContext& ctx);
// GET /api/flags/evaluate/{flag}.
void add_flag_routes(httplib::Server& server, ServiceContext& ctx);
// GET /api/tallyvane/campaigns/{id}/dashboard and its event stream.
void add_dashboard_routes(httplib::Server& server, ServiceContext& ctx);
// One "data: {type: snapshot, payload}" event of the dashboard stream.
std::string snapshot_message(storage::Database& db, const std::string& campaign_id,
                             const std::string& race_id);

}  // namespace tallyvane::routes
