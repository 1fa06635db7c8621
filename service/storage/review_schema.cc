#include "storage/schema.h"

namespace tallyvane::storage {

namespace {

// The serial number printed on a paper result form, as a reviewer read it
// off the photo: one per submission. `serial_key` is the serial trimmed and
// lower-cased; the same key on two stations of a campaign means one official
// form was used for both.
constexpr const char* kReviewSchema = R"sql(
CREATE TABLE form_serials (
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  submission_id TEXT NOT NULL REFERENCES submissions(id),
  station_id INTEGER NOT NULL REFERENCES stations(id),
  form_serial TEXT NOT NULL,
  serial_key TEXT NOT NULL,
  recorded_by TEXT NOT NULL REFERENCES users(id),
  recorded_ms INTEGER NOT NULL,
  PRIMARY KEY (campaign_id, submission_id)
);
CREATE INDEX form_serials_by_key ON form_serials(campaign_id, serial_key, recorded_ms);
)sql";

}  // namespace

void create_review_schema(Database::Connection& db) { db.exec_script(kReviewSchema); }

}  // namespace tallyvane::storage
