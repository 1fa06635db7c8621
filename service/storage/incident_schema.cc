#include "storage/schema.h"

namespace tallyvane::storage {

namespace {

// Incidents reported from the field. The reporting agent's name and phone are
// kept as reported, so a later change to the agent does not rewrite history.
constexpr const char* kIncidentSchema = R"sql(
CREATE TABLE incidents (
  id TEXT PRIMARY KEY,
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  title TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  incident_type TEXT NOT NULL,
  severity TEXT NOT NULL,
  status TEXT NOT NULL,
  station_id INTEGER NOT NULL REFERENCES stations(id),
  agent_name TEXT,
  agent_phone TEXT,
  gps_lat REAL,
  gps_lng REAL,
  photo_url TEXT,
  custom_fields TEXT, -- JSON object of the campaign's extra questions
  submitted_ms INTEGER NOT NULL,
  updated_ms INTEGER NOT NULL,
  -- A reporting device's own id for the report, so that a retry after a lost
  -- answer finds the stored incident; with what the report first carried.
  client_id TEXT,
  client_fingerprint TEXT
);
CREATE INDEX incidents_by_campaign ON incidents(campaign_id, submitted_ms);
CREATE UNIQUE INDEX incidents_by_client_id ON incidents(campaign_id, client_id)
  WHERE client_id IS NOT NULL;
)sql";

}  // namespace

void create_incident_schema(Database::Connection& db) { db.exec_script(kIncidentSchema); }

}  // namespace tallyvane::storage
