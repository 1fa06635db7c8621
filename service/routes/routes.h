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
// GET /api/tallyvane/campaigns/{id}/dashboard and its event stream.
void add_dashboard_routes(Router& router);
// One "data: {type: snapshot, payload}" event of the dashboard stream.
std::string snapshot_message(storage::Database& db, const std::string& campaign_id,
                             const std::string& race_id);
// Stations of a campaign: list, CSV download, supervisor actions.
void add_station_routes(Router& router);
// Agents, assignments and the replacement of an agent's station set.
void add_agent_routes(Router& router);
// Dashboard: GET .../polls and .../mobilization/overview.
void add_outlook_routes(Router& router);

// Races and ballots: GET/PUT /api/tallyvane/campaigns/{id}/races[/{raceId}] and
// GET/POST/PUT/DELETE .../races/{raceId}/candidates[/{candidateId}].
void add_race_routes(Router& router);
// GET /api/tallyvane/campaigns/{id}/setup-checklist and PUT .../setup-checklist/skips.
void add_setup_routes(Router& router);
// Dashboard: GET .../dashboard/drilldown, .../advisor and .../projections.
void add_analytics_routes(Router& router);
// Results section: GET .../tallies/area/{level}/{code}, .../map/stations,
// .../coverage and .../races/overview.
void add_area_routes(Router& router);
// Local base maps and place names: GET /maps/styles/positron, /maps/styles/dark,
// /maps/kenya-base.geojson and /geocode/reverse (no bearer token, like the
// public services they stand in for).
void add_map_routes(Router& router);
// GET .../export/report, .../export/csv and .../export/pdf.
void add_export_routes(Router& router);
// Photo uploads: presign, presigned PUT target, confirm, resumable sessions,
// and the stored photos at their public addresses.
void add_upload_routes(Router& router);
// Result submissions: POST .../submissions and .../submissions/sync, idempotent by client_id.
void add_submission_routes(Router& router);
// GET …/debrief (debrief_routes.cc).
void add_debrief_routes(Router& router);
// Incidents: GET .../incidents (status, severity, limit) and PATCH .../incidents/{id}.
void add_incident_routes(Router& router);
// GET /storage/v1/object/form-photo/{ocrId}.{mac}.jpg: the photo of a result
// form (form_photo_routes.h).
void add_form_photo_routes(Router& router);
// Result review: GET /api/ocr/campaigns/{id}/results, GET /api/ocr/results/{ocrId}, PUT
// .../confirm and .../reject; POST .../submissions/{submissionId}/form-serial and
// GET .../submissions/volume.
void add_review_routes(Router& router);
void add_inbox_routes(Router& router);

// Adds every family above.
void add_all(Router& router);

}  // namespace tallyvane::routes
