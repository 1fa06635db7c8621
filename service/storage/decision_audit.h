// The audit log of every decision a person makes on a result, a conflict, an
// alert or an incident: who decided, when, and the record before and after.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "storage/database.h"

namespace tallyvane::storage {

struct DecisionRecord {
  std::string campaign_id;
  std::string entity_type;  // for example "ocr_result", "conflict", "anomaly_alert", "incident"
  std::string entity_id;
  std::string action;  // for example "confirmed", "declined", "resolved", "updated"
  std::string actor_id;
  nlohmann::json before = nullptr;
  nlohmann::json after = nullptr;
  int64_t created_ms = 0;
};

// Appends one decision; call it inside the transaction that applies it, so a
// decision and its record land together or not at all.
void record_decision(Database::Connection& db, const DecisionRecord& record);

// The decisions on one record, oldest first.
std::vector<DecisionRecord> decisions_for(Database::Connection& db, const std::string& entity_type,
                                          const std::string& entity_id);

}  // namespace tallyvane::storage
