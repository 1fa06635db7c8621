// Tables of field capture: stored form photos and their presigned upload
// targets, resumable upload sessions with the chunks received so far, sync
// sessions of batch senders, and the previous election per ward that the
// debrief compares against.
#include "storage/schema.h"

namespace tallyvane::storage {

namespace {

// object_key is the primary key, and public_token and upload_token_hash are each UNIQUE; SQLite
// allows many NULL upload_token_hash rows, which assembled uploads rely on. The (session_id, idx)
// primary key of upload_chunks lets a chunk sent again replace its row instead of adding a second
// one. total_chunks is stored so that completion can compare it with the count of received chunks.
// ward_baselines holds at most one row per campaign and ward.
constexpr const char* kFieldSchema = R"sql(
-- One stored (or announced) photo. The bytes live in a file under the data
-- directory whose name the service chose; `public_token` is the unguessable
-- part of its public address.
CREATE TABLE photo_objects (
  object_key TEXT PRIMARY KEY,
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  station_id INTEGER,
  content_type TEXT NOT NULL,
  file_name TEXT NOT NULL,
  public_token TEXT NOT NULL UNIQUE,
  upload_token_hash TEXT UNIQUE, -- presigned target; NULL for assembled uploads
  size INTEGER, -- NULL until the bytes arrived
  status TEXT NOT NULL, -- 'presigned', 'stored', 'confirmed'
  expires_ms INTEGER NOT NULL,
  created_ms INTEGER NOT NULL
);
CREATE INDEX photo_objects_by_campaign ON photo_objects(campaign_id);

CREATE TABLE upload_sessions (
  id TEXT PRIMARY KEY,
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  station_id INTEGER,
  filename TEXT NOT NULL,
  content_type TEXT NOT NULL,
  total_size INTEGER NOT NULL,
  chunk_size INTEGER NOT NULL,
  total_chunks INTEGER NOT NULL,
  object_key TEXT NOT NULL,
  status TEXT NOT NULL, -- 'active', 'completing', 'completed'
  expires_ms INTEGER NOT NULL,
  created_ms INTEGER NOT NULL
);

CREATE TABLE upload_chunks (
  session_id TEXT NOT NULL REFERENCES upload_sessions(id),
  idx INTEGER NOT NULL,
  size INTEGER NOT NULL,
  PRIMARY KEY (session_id, idx)
);

CREATE TABLE sync_sessions (
  id TEXT PRIMARY KEY,
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  created_ms INTEGER NOT NULL,
  last_ms INTEGER NOT NULL
);

-- The previous election in each ward of a campaign's area, and the
-- supporters the campaign identified there.
CREATE TABLE ward_baselines (
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  ward_id INTEGER NOT NULL REFERENCES wards(id),
  baseline_turnout_pct REAL NOT NULL,
  supporters_identified INTEGER NOT NULL,
  PRIMARY KEY (campaign_id, ward_id)
);
)sql";

}  // namespace

// The whole script runs in one exec call, and its plain CREATE statements fail if any of the
// tables already exists.
void create_field_schema(Database::Connection& db) { db.exec_script(kFieldSchema); }

}  // namespace tallyvane::storage
