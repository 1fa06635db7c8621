/*
 * Keeps the decision log in one table. record_decision inserts one row with the before and after
 * JSON serialized to text, or to NULL when there is none. decisions_for reads back every row for
 * one entity in insertion order and parses the JSON again. Both work through a Connection the
 * caller already holds, so they run under the caller's lock and inside any transaction it has
 * opened.
 */
#include "storage/decision_audit.h"

namespace tallyvane::storage {

namespace {

// AUTOINCREMENT ids are never reused, so ordering by id is insertion order. The (entity_type,
// entity_id, id) index serves both the filter and the ordering of decisions_for.
constexpr const char* kDecisionAuditSchema = R"sql(
CREATE TABLE decision_audit (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  campaign_id TEXT NOT NULL REFERENCES campaigns(id),
  entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  action TEXT NOT NULL,
  actor_id TEXT NOT NULL,
  before_json TEXT,
  after_json TEXT,
  created_ms INTEGER NOT NULL
);
CREATE INDEX decision_audit_by_entity ON decision_audit(entity_type, entity_id, id);
CREATE INDEX decision_audit_by_campaign ON decision_audit(campaign_id, created_ms);
)sql";

// JSON null is stored as SQL NULL rather than the text "null", and parse_or_null turns NULL back
// into null, so an absent side round-trips unchanged.
Value json_or_null(const nlohmann::json& value) {
  if (value.is_null()) return nullptr;
  return value.dump();
}

// With exceptions off, malformed text becomes a discarded JSON value instead of throwing, so one
// bad row does not abort reading the rest.
nlohmann::json parse_or_null(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return nlohmann::json::parse(*text, nullptr, false);
}

}  // namespace

// The script uses plain CREATE statements, so it fails with DatabaseError if the table already
// exists; it is meant for a database without it.
void create_decision_audit_schema(Database::Connection& db) { db.exec_script(kDecisionAuditSchema); }

void record_decision(Database::Connection& db, const DecisionRecord& record) {
  db.prepare(
        "INSERT INTO decision_audit(campaign_id, entity_type, entity_id, action, actor_id, "
        "before_json, after_json, created_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .run({record.campaign_id, record.entity_type, record.entity_id, record.action,
            record.actor_id, json_or_null(record.before), json_or_null(record.after),
            record.created_ms});
}

std::vector<DecisionRecord> decisions_for(Database::Connection& db, const std::string& entity_type,
                                          const std::string& entity_id) {
  // Only the columns that differ between rows are selected; entity type and id are filled in from
  // the arguments below.
  auto read = db.prepare(
      "SELECT campaign_id, action, actor_id, before_json, after_json, created_ms "
      "FROM decision_audit WHERE entity_type = ? AND entity_id = ? ORDER BY id");
  read.bind_all({entity_type, entity_id});
  std::vector<DecisionRecord> out;
  while (read.step()) {
    DecisionRecord r;
    r.campaign_id = read.text_at(0);
    r.entity_type = entity_type;
    r.entity_id = entity_id;
    r.action = read.text_at(1);
    r.actor_id = read.text_at(2);
    r.before = parse_or_null(read.optional_text_at(3));
    r.after = parse_or_null(read.optional_text_at(4));
    r.created_ms = read.int_at(5);
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace tallyvane::storage
