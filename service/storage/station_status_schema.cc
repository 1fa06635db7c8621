// The result side of every station's status (results/station_status.h),
// kept per campaign, race and station by triggers on the tables it comes
// from, so that whatever writes a submission, a form review, a conflict or a
// counted result, the station's state follows in the same transaction, and
// reading a register of thousands of stations costs one lookup per station.
#include <string>
#include <string_view>

#include "core/sql_template.h"
#include "storage/schema.h"

namespace tallyvane::storage {

namespace {

constexpr const char* kTable = R"sql(
-- `status`: "supervisor_required" while two reports of the station disagree
-- (an open conflict); else from the review of the form that counts (else of
-- the latest active submission): "verified" when confirmed,
-- "supervisor_required" when rejected, "awaiting_review" otherwise; NULL
-- when no active submission is left. `event_ms`: when the station's result
-- last moved (an active submission arrived, a reviewer decided on one, a
-- conflict was decided); a supervisor's action older than that no longer
-- holds.
CREATE TABLE station_result_states (
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  race_id TEXT NOT NULL REFERENCES races(id),
  station_id INTEGER NOT NULL REFERENCES stations(id),
  status TEXT,
  event_ms INTEGER NOT NULL,
  PRIMARY KEY (campaign_id, race_id, station_id)
);
)sql";

// {C} campaign, {R} race, {S} station: terms of the triggering row.
constexpr std::string_view kRefresh = R"sql(
  INSERT OR REPLACE INTO station_result_states(campaign_id, race_id, station_id, status, event_ms)
  VALUES ({C}, {R}, {S},
    coalesce(
      CASE WHEN EXISTS (SELECT 1 FROM conflicts cf
                        WHERE cf.campaign_id = {C} AND cf.race_id = {R} AND cf.station_id = {S}
                          AND cf.status = 'pending')
           THEN 'supervisor_required' END,
      (SELECT CASE o.status WHEN 'confirmed' THEN 'verified'
                            WHEN 'failed' THEN 'supervisor_required'
                            ELSE 'awaiting_review' END
       FROM ocr_results o
       WHERE o.submission_id = coalesce(
         (SELECT sr.submission_id FROM station_results sr
          WHERE sr.campaign_id = {C} AND sr.race_id = {R} AND sr.station_id = {S}),
         (SELECT latest.id FROM submissions latest
          WHERE latest.campaign_id = {C}
            AND latest.sequence = (SELECT max(sb.sequence)
                                   FROM submissions sb INDEXED BY submissions_by_station
                                   WHERE sb.campaign_id = {C} AND sb.race_id = {R}
                                     AND sb.station_id = {S} AND sb.is_active = 1)))),
      -- A submission whose form is not read yet.
      CASE WHEN EXISTS (SELECT 1 FROM submissions sb
                        WHERE sb.campaign_id = {C} AND sb.race_id = {R} AND sb.station_id = {S}
                          AND sb.is_active = 1)
           THEN 'awaiting_review' END),
    max(coalesce((SELECT max(max(sb.submitted_ms, coalesce(o.reviewed_ms, 0)))
                  FROM submissions sb LEFT JOIN ocr_results o ON o.submission_id = sb.id
                  WHERE sb.campaign_id = {C} AND sb.race_id = {R} AND sb.station_id = {S}
                    AND sb.is_active = 1), 0),
        coalesce((SELECT max(cf.resolved_ms) FROM conflicts cf
                  WHERE cf.campaign_id = {C} AND cf.race_id = {R} AND cf.station_id = {S}),
                 0)));
)sql";

// What moves a station's result, and where the triggering row names its race.
struct Source {
  const char* name;
  const char* event;  // "INSERT ON t" or "UPDATE OF columns ON t"
  const char* race;
};
constexpr Source kSources[] = {
    {"submission_added", "INSERT ON submissions", "NEW.race_id"},
    {"submission_changed", "UPDATE OF is_active ON submissions", "NEW.race_id"},
    {"form_read", "INSERT ON ocr_results",
     "(SELECT race_id FROM submissions WHERE id = NEW.submission_id)"},
    {"form_reviewed", "UPDATE OF status, reviewed_ms ON ocr_results",
     "(SELECT race_id FROM submissions WHERE id = NEW.submission_id)"},
    {"conflict_found", "INSERT ON conflicts", "NEW.race_id"},
    {"conflict_decided", "UPDATE OF status, resolved_ms ON conflicts", "NEW.race_id"},
    {"result_counted", "INSERT ON station_results", "NEW.race_id"},
    {"result_recounted", "UPDATE OF submission_id ON station_results", "NEW.race_id"},
};

}  // namespace

void create_station_status_schema(Database::Connection& db) {
  db.exec_script(kTable);
  for (const Source& source : kSources) {
    std::string refresh(kRefresh);
    refresh = fill_sql_hole(std::move(refresh), "{C}", "NEW.campaign_id");
    refresh = fill_sql_hole(std::move(refresh), "{R}", source.race);
    refresh = fill_sql_hole(std::move(refresh), "{S}", "NEW.station_id");
    const std::string trigger = std::string("CREATE TRIGGER station_result_on_") + source.name +
                                " AFTER " + source.event + " FOR EACH ROW BEGIN" + refresh + "END;";
    db.exec_script(trigger.c_str());
  }
}

}  // namespace tallyvane::storage
