// The tables of the local service and the version stamp that guards them.
#pragma once

#include "storage/database.h"

namespace tallyvane::storage {

// Bump whenever a table changes shape; an older data file is then refused
// with a hint to start once with --reset.
inline constexpr int kSchemaVersion = 9;

// Creates every table and index of an empty database and stamps the version.
void create_schema(Database::Connection& db);

// The results engine's tables (storage/results_schema.cc); part of create_schema.
void create_results_schema(Database::Connection& db);
// The result side of station statuses and the triggers that keep it
// (storage/station_status_schema.cc); part of create_schema.
void create_station_status_schema(Database::Connection& db);
// Field capture's tables (storage/field_schema.cc); part of create_schema.
void create_field_schema(Database::Connection& db);
// The audit log of decisions (storage/decision_audit.cc); part of create_schema.
void create_decision_audit_schema(Database::Connection& db);
// Incidents reported from the field (storage/incident_schema.cc); part of create_schema.
void create_incident_schema(Database::Connection& db);
// Serial numbers read off the paper result forms (storage/review_schema.cc);
// part of create_schema.
void create_review_schema(Database::Connection& db);

// The stamped version, or 0 for a file without the service's tables.
int schema_version(Database::Connection& db);

}  // namespace tallyvane::storage
