// The projection of a race's result from the stations reported so far.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/projection.h"
#include "storage/database.h"

namespace tallyvane::analytics {

inline constexpr const char* kProjectionDisclaimer =
    "Projection from reported stations only; not an official result. The range is a 95% "
    "interval that narrows as more stations report.";

nlohmann::json projection_json(const ProjectionFigures& figures, bool final_count, int64_t now_ms);

// GET .../projections for a campaign and race (empty: the first race).
nlohmann::json campaign_projection(storage::Database::Connection& db,
                                   const std::string& campaign_id, const std::string& race,
                                   int64_t now_ms);

}  // namespace tallyvane::analytics
