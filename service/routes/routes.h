// Route families of the local service, one source file each.
#pragma once

#include <httplib.h>

#include "routes/campaign_route.h"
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
// Stations of a campaign: list, CSV download, supervisor actions.
void add_station_routes(httplib::Server& server, ServiceContext& ctx);
// Agents, assignments and the replacement of an agent's station set.
void add_agent_routes(httplib::Server& server, ServiceContext& ctx);

}  // namespace tallyvane::routes
