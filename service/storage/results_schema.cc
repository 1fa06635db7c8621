// Tables of the results engine: submissions as received, the figures read
// from their forms, the counted result of every station, the tallies those
// roll up into, conflicts between two reports of one station, and anomaly
// alerts.
#include "storage/schema.h"

namespace tallyvane::storage {

namespace {

// The station_results key is campaign, race and station, and the tallies key is campaign, race,
// level and area, so each such result has exactly one row. The unique indexes keep a campaign's
// sequence numbers distinct, and its client identifiers too when they are not NULL; SQLite lets
// several NULL client_id rows exist together. ocr_results holds at most one reading per
// submission. Each index puts campaign first, then status or station, then time for ordering.
constexpr const char* kResultsSchema = R"sql(
-- One row per accepted submission. `sequence` numbers a campaign's
-- submissions in arrival order; `client_id` is the sender's identifier.
CREATE TABLE submissions (
  id TEXT PRIMARY KEY,
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  race_id TEXT NOT NULL REFERENCES races(id),
  client_id TEXT,
  sequence INTEGER NOT NULL,
  agent_id TEXT,
  agent_name TEXT NOT NULL,
  agent_phone TEXT,
  station_id INTEGER NOT NULL REFERENCES stations(id),
  form_data TEXT NOT NULL, -- JSON object: candidate name or ballot key -> votes
  photo_url TEXT,
  gps_lat REAL,
  gps_lng REAL,
  outside_assignment INTEGER NOT NULL DEFAULT 0,
  sync_status TEXT NOT NULL,
  sync_session_id TEXT,
  queued_at TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  evidence_hash TEXT NOT NULL,
  submitted_ms INTEGER NOT NULL
);
CREATE UNIQUE INDEX submissions_by_client ON submissions(campaign_id, client_id);
CREATE UNIQUE INDEX submissions_by_sequence ON submissions(campaign_id, sequence);
CREATE INDEX submissions_by_station ON submissions(campaign_id, race_id, station_id);
CREATE INDEX submissions_by_time ON submissions(campaign_id, submitted_ms);

-- What the form reader made of a submission's photo.
CREATE TABLE ocr_results (
  id TEXT PRIMARY KEY,
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  submission_id TEXT NOT NULL UNIQUE REFERENCES submissions(id),
  station_id INTEGER NOT NULL REFERENCES stations(id),
  status TEXT NOT NULL,
  confidence REAL NOT NULL,
  validation_passed INTEGER,
  validation_errors TEXT, -- JSON array or NULL
  extracted_data TEXT NOT NULL, -- JSON form figures
  final_data TEXT, -- JSON form figures once a reviewer decided
  evidence_hash TEXT,
  reviewed_by TEXT, -- user id of the reviewer who decided
  reviewed_ms INTEGER,
  review_reason TEXT, -- why a reviewer rejected the form
  created_ms INTEGER NOT NULL,
  updated_ms INTEGER NOT NULL
);
CREATE INDEX ocr_results_by_campaign ON ocr_results(campaign_id, status, created_ms);
CREATE INDEX ocr_results_by_time ON ocr_results(campaign_id, created_ms);

-- The counted result of one station in one race: the figures of the
-- submission that counts (the first, until a conflict decides otherwise).
CREATE TABLE station_results (
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  race_id TEXT NOT NULL REFERENCES races(id),
  station_id INTEGER NOT NULL REFERENCES stations(id),
  submission_id TEXT NOT NULL REFERENCES submissions(id),
  candidate_votes TEXT NOT NULL, -- JSON object: candidate name or ballot key -> votes
  total_votes INTEGER NOT NULL,
  registered_voters INTEGER NOT NULL,
  updated_ms INTEGER NOT NULL,
  PRIMARY KEY (campaign_id, race_id, station_id)
);

-- Station results summed per area: one row per campaign, race, level
-- ("national", "county", "constituency", "ward") and area in the campaign's
-- scope. `area_id` is 0 for the national row.
CREATE TABLE tallies (
  id TEXT PRIMARY KEY,
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  race_id TEXT NOT NULL REFERENCES races(id),
  level TEXT NOT NULL,
  area_id INTEGER NOT NULL,
  area_name TEXT NOT NULL,
  candidate_votes TEXT NOT NULL, -- JSON object
  total_votes INTEGER NOT NULL,
  registered_voters INTEGER NOT NULL,
  stations_reported INTEGER NOT NULL,
  stations_total INTEGER NOT NULL,
  updated_ms INTEGER NOT NULL,
  UNIQUE (campaign_id, race_id, level, area_id)
);

CREATE TABLE conflicts (
  id TEXT PRIMARY KEY,
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  race_id TEXT NOT NULL REFERENCES races(id),
  station_id INTEGER NOT NULL REFERENCES stations(id),
  original_id TEXT NOT NULL REFERENCES submissions(id),
  duplicate_id TEXT NOT NULL REFERENCES submissions(id),
  original_agent_id TEXT,
  duplicate_agent_id TEXT,
  is_same_agent INTEGER, -- NULL when an agent is unknown
  conflict_type TEXT NOT NULL,
  status TEXT NOT NULL,
  metadata TEXT NOT NULL, -- JSON object
  resolution TEXT,
  resolved_by TEXT,
  resolved_ms INTEGER,
  created_ms INTEGER NOT NULL
);
CREATE INDEX conflicts_by_campaign ON conflicts(campaign_id, status, created_ms);
CREATE INDEX conflicts_by_station ON conflicts(campaign_id, race_id, station_id);

CREATE TABLE conflict_audit (
  id TEXT PRIMARY KEY,
  conflict_id TEXT NOT NULL REFERENCES conflicts(id),
  action TEXT NOT NULL,
  details TEXT NOT NULL, -- JSON object
  actor_id TEXT,
  created_ms INTEGER NOT NULL
);
CREATE INDEX conflict_audit_by_conflict ON conflict_audit(conflict_id, created_ms);

CREATE TABLE anomaly_alerts (
  id TEXT PRIMARY KEY,
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  race_id TEXT REFERENCES races(id),
  station_id INTEGER REFERENCES stations(id),
  area_level TEXT,
  area_id INTEGER,
  submission_id TEXT REFERENCES submissions(id),
  alert_type TEXT NOT NULL,
  severity TEXT NOT NULL,
  title TEXT NOT NULL,
  description TEXT NOT NULL,
  confidence REAL NOT NULL,
  details TEXT NOT NULL, -- JSON object
  resolved INTEGER NOT NULL DEFAULT 0,
  resolved_ms INTEGER,
  resolution_notes TEXT,
  acknowledged_ms INTEGER,
  created_ms INTEGER NOT NULL
);
CREATE INDEX anomaly_alerts_by_campaign ON anomaly_alerts(campaign_id, created_ms);
)sql";

}  // namespace

// Runs the whole script on the given connection. The CREATE statements have no IF NOT EXISTS, so
// none of these tables or indexes may exist yet on that database.
void create_results_schema(Database::Connection& db) { db.exec_script(kResultsSchema); }

}  // namespace tallyvane::storage
