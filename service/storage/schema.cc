/*
 * Builds the whole local database in one pass and reads back which version it was built at.
 * create_schema first runs the core script below, which holds users, geography, campaigns, agents
 * and sign-in. It then calls the other create_*_schema functions, whose tables reference these
 * core ones, and writes the meta row last. schema_version is the reading side: it looks for the
 * meta table in sqlite_master before querying it, so a file that was never set up gives 0 instead
 * of an error. The meta row holds kSchemaVersion as text, and schema_version parses it back to an
 * int.
 */
#include "storage/schema.h"

#include <string>

namespace tallyvane::storage {

namespace {

// Each table comes after every table it references: meta, users, then counties, constituencies,
// wards, registration centres and stations, then parties before campaigns, and campaigns before
// memberships, races, agents and the rest. The statements are plain CREATE with no IF NOT EXISTS,
// so SQLite refuses the script on a database that already has any of these tables. The header's
// rule that this runs only on an empty database rests on that.
constexpr const char* kSchema = R"sql(
CREATE TABLE meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

CREATE TABLE users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  phone TEXT,
  full_name TEXT,
  role TEXT NOT NULL,
  admin_tier TEXT,
  created_at TEXT NOT NULL,
  listing_order INTEGER NOT NULL
);

CREATE TABLE counties (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  grid_col INTEGER NOT NULL,
  grid_row INTEGER NOT NULL
);

CREATE TABLE constituencies (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  county_id INTEGER NOT NULL REFERENCES counties(id)
);

CREATE TABLE wards (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  constituency_id INTEGER NOT NULL REFERENCES constituencies(id)
);

CREATE TABLE reg_centres (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  ward_id INTEGER NOT NULL REFERENCES wards(id)
);

-- Geography is repeated on the station so that scope counts need no joins.
CREATE TABLE stations (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  code TEXT NOT NULL UNIQUE,
  reg_centre_id INTEGER NOT NULL REFERENCES reg_centres(id),
  ward_id INTEGER NOT NULL REFERENCES wards(id),
  constituency_id INTEGER NOT NULL REFERENCES constituencies(id),
  county_id INTEGER NOT NULL REFERENCES counties(id),
  registered_voters INTEGER NOT NULL,
  lat REAL NOT NULL,
  lng REAL NOT NULL,
  -- Lower-case "name code ward constituency", what the register search looks in.
  search_text TEXT NOT NULL DEFAULT ''
);
CREATE INDEX stations_by_ward ON stations(ward_id);
CREATE INDEX stations_by_constituency ON stations(constituency_id);
CREATE INDEX stations_by_county ON stations(county_id);

CREATE TABLE parties (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL
);

-- A campaign covers the area of its level: the whole country (no area),
-- one county, one constituency or one ward.
CREATE TABLE campaigns (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  race_type TEXT NOT NULL,
  candidate_name TEXT NOT NULL,
  candidate_party TEXT,
  status TEXT NOT NULL,
  created_at TEXT NOT NULL,
  plan_tier TEXT NOT NULL,
  election_date TEXT,
  party_account_id TEXT REFERENCES parties(id),
  county_id INTEGER REFERENCES counties(id),
  constituency_id INTEGER REFERENCES constituencies(id),
  ward_id INTEGER REFERENCES wards(id),
  field_module INTEGER,
  tours_enabled INTEGER,
  centre_label TEXT,
  requires_mfa INTEGER NOT NULL DEFAULT 0,
  listing_order INTEGER NOT NULL
);

CREATE TABLE memberships (
  user_id TEXT NOT NULL REFERENCES users(id),
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  role TEXT NOT NULL,
  capabilities TEXT NOT NULL, -- JSON array of capability names
  PRIMARY KEY (user_id, campaign_id)
);
CREATE INDEX memberships_by_campaign ON memberships(campaign_id);

CREATE TABLE races (
  id TEXT PRIMARY KEY,
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  race_type TEXT NOT NULL,
  form_code TEXT NOT NULL,
  label TEXT NOT NULL,
  jurisdiction_type TEXT NOT NULL,
  candidate_name TEXT NOT NULL,
  party_name TEXT,
  sort_order INTEGER NOT NULL
);
CREATE INDEX races_by_campaign ON races(campaign_id);

CREATE TABLE candidates (
  id TEXT PRIMARY KEY,
  race_id TEXT NOT NULL REFERENCES races(id),
  name TEXT NOT NULL,
  party TEXT,
  color TEXT,
  sort_order INTEGER NOT NULL,
  source TEXT NOT NULL
);
CREATE INDEX candidates_by_race ON candidates(race_id);

CREATE TABLE agents (
  id TEXT PRIMARY KEY,
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  user_id TEXT REFERENCES users(id),
  name TEXT NOT NULL,
  phone TEXT NOT NULL,
  email TEXT NOT NULL,
  status TEXT NOT NULL,
  campaign_role TEXT NOT NULL,
  field_roles TEXT NOT NULL, -- JSON array
  last_active_at TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX agents_by_campaign ON agents(campaign_id);

-- At most one agent per station and campaign.
CREATE TABLE assignments (
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  station_id INTEGER NOT NULL REFERENCES stations(id),
  agent_id TEXT NOT NULL REFERENCES agents(id),
  PRIMARY KEY (campaign_id, station_id)
);
CREATE INDEX assignments_by_agent ON assignments(agent_id);

-- The last supervisor action on a station ("needs_reupload", "unresolved",
-- "escalated") and when it was taken. A station's status is derived from its
-- submissions (results/station_status.h); the action holds until the
-- station's result moves on.
CREATE TABLE station_states (
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  station_id INTEGER NOT NULL REFERENCES stations(id),
  status TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  updated_by TEXT REFERENCES users(id),
  updated_ms INTEGER NOT NULL,
  PRIMARY KEY (campaign_id, station_id)
);

CREATE TABLE notifications (
  id TEXT PRIMARY KEY,
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  type TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT,
  created_ms INTEGER NOT NULL
);
CREATE INDEX notifications_by_campaign ON notifications(campaign_id, created_ms);

-- Setup checklist: the steps a campaign marked as not needed, in the order
-- they were marked.
CREATE TABLE setup_skips (
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  step_key TEXT NOT NULL,
  position INTEGER NOT NULL,
  PRIMARY KEY (campaign_id, step_key)
);

-- Sign-in: one-time codes, sessions and their tokens. Codes and tokens are
-- kept only as SHA-256 hashes.
CREATE TABLE auth_codes (
  code_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  challenge TEXT NOT NULL,
  device TEXT NOT NULL,
  expires_ms INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  device TEXT NOT NULL,
  created_ms INTEGER NOT NULL
);

CREATE TABLE access_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES sessions(id),
  expires_ms INTEGER NOT NULL
);

-- A rotated token remembers its successor for a short while, so that a repeat
-- of it is answered with the same successor. The successor is sealed under
-- the rotated token itself: only that token's holder can read it.
CREATE TABLE refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES sessions(id),
  rotated INTEGER NOT NULL DEFAULT 0,
  rotated_ms INTEGER,
  successor_hash TEXT,
  successor_sealed TEXT
);
CREATE INDEX refresh_tokens_by_session ON refresh_tokens(session_id);
CREATE INDEX access_tokens_by_session ON access_tokens(session_id);
)sql";

}  // namespace

// Only for an empty database. The order of the calls matters only so far as each script's
// statements must be accepted by SQLite at that point; the version row is written after all of
// them have returned.
void create_schema(Database::Connection& db) {
  // The core tables go in first, because the review, results and other scripts name campaigns,
  // stations, users and the like in their REFERENCES clauses.
  db.exec_script(kSchema);
  create_results_schema(db);
  create_station_status_schema(db);
  create_field_schema(db);
  create_decision_audit_schema(db);
  create_incident_schema(db);
  // form_serials references submissions, which the core script does not create, so this runs after
  // the scripts that add the results tables.
  create_review_schema(db);
  // meta.value is TEXT, so the integer is passed as a string, for example "9" for kSchemaVersion
  // 9. key is the primary key, so a second stamp into the same file would be refused.
  db.prepare("INSERT INTO meta(key, value) VALUES ('schema_version', ?)")
      .run({std::to_string(kSchemaVersion)});
}

// Three outcomes. There is no meta table: 0. The meta table exists but has no schema_version row:
// also 0. Otherwise the stored text as an int, which the caller compares with kSchemaVersion.
int schema_version(Database::Connection& db) {
  auto exists =
      db.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'meta'");
  // count(*) always yields exactly one row, so the result of step is not checked here.
  exists.step();
  // Querying meta directly on a file without that table would be an SQL error, so its absence is
  // turned into 0 first.
  if (exists.int_at(0) == 0) return 0;
  auto read = db.prepare("SELECT value FROM meta WHERE key = 'schema_version'");
  // step returns false when no row matched, that is, when meta exists but was never stamped.
  if (!read.step()) return 0;
  // A stamp that isn't numeric makes std::stoi throw std::invalid_argument; it does not fall back
  // to 0.
  return std::stoi(read.text_at(0));
}

}  // namespace tallyvane::storage
