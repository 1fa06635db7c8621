/*
 * Folds the forms that another client reports having sent into the day, so the audit checks them
 * with the day's own. It polls until the client's file appears or the wait runs out. It rejects
 * the whole file if any entry is malformed. Only then does it append each form to the plan and an
 * acknowledged outcome to the ledger, so both vectors keep one index per form.
 */
#include "rehearse/other_forms.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tallyvane::rehearse {

namespace {

using nlohmann::json;

// An entry needs a string client_id and agent_id, an integer station_id and an object form_data;
// photo_url may be absent, a string or null.
bool is_entry(const json& entry) {
  return entry.is_object() && entry.contains("client_id") && entry["client_id"].is_string() &&
         entry.contains("agent_id") && entry["agent_id"].is_string() &&
         entry.contains("station_id") && entry["station_id"].is_number_integer() &&
         entry.contains("form_data") && entry["form_data"].is_object() &&
         (!entry.contains("photo_url") || entry["photo_url"].is_string() ||
          entry["photo_url"].is_null());
}

}  // namespace

std::string add_other_forms(const std::string& path, int wait_s, DayPlan& plan, Ledger& ledger) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_s);
  std::error_code error;
  // The error code keeps a failing existence check from throwing; it counts as not there yet, and
  // polling goes on every 200 ms.
  while (!std::filesystem::exists(path, error)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return "the other client's forms (" + path + ") did not arrive within " +
             std::to_string(wait_s) + " s";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  // Parsing without exceptions turns bad JSON into a discarded value, which fails the array test
  // below.
  const json entries = json::parse(text.str(), nullptr, false);
  if (!entries.is_array()) return "the other client's forms (" + path + ") are not a JSON array";
  // Every entry is checked before any is added, so one bad entry leaves both the plan and the
  // ledger untouched.
  for (const json& entry : entries) {
    if (!is_entry(entry)) {
      return "an entry of the other client's forms is incomplete: " + entry.dump().substr(0, 200);
    }
  }
  std::lock_guard lock(ledger.mutex);
  for (const json& entry : entries) {
    PlannedForm form;
    form.client_id = entry["client_id"].get<std::string>();
    form.agent_id = entry["agent_id"].get<std::string>();
    form.station_id = entry["station_id"].get<int64_t>();
    form.figures = entry["form_data"];
    plan.forms.push_back(std::move(form));
    FormOutcome outcome;
    outcome.acked = true;
    outcome.other_client = true;
    if (entry.contains("photo_url") && entry["photo_url"].is_string()) {
      outcome.photo_url = entry["photo_url"].get<std::string>();
    }
    ledger.forms.push_back(std::move(outcome));
  }
  return {};
}

}  // namespace tallyvane::rehearse
