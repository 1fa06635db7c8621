/*
 * Registers every route group of the service on one router, one add_ call per group. The groups
 * are added in a fixed order, which matters where one group's path pattern could also match
 * another's. Area routes precede race routes so that ".../races/overview" reaches the area group's
 * handler.
 */
#include "routes/routes.h"

namespace tallyvane::routes {

void add_all(Router& router) {
  add_approval_page(router);
  add_token_routes(router);
  add_profile_routes(router);
  add_campaign_routes(router);
  add_party_routes(router);
  add_notification_routes(router);
  add_flag_routes(router);
  add_dashboard_routes(router);
  add_area_routes(router);  // before the races: ".../races/overview" is not a race id
  add_race_routes(router);
  add_setup_routes(router);
  add_station_routes(router);
  add_agent_routes(router);
  add_upload_routes(router);
  add_form_photo_routes(router);
  add_submission_routes(router);
  add_review_routes(router);
  add_inbox_routes(router);
  add_debrief_routes(router);
  add_incident_routes(router);
  add_outlook_routes(router);
  add_analytics_routes(router);
  add_export_routes(router);
  add_map_routes(router);
}

}  // namespace tallyvane::routes
