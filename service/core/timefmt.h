// Timestamps on the wire: ISO 8601 UTC with milliseconds, and calendar dates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyvane {

// "2026-12-13T08:30:00.000Z"
std::string iso_utc(int64_t ms);

// Reads an ISO 8601 date-time with a "Z" or "+hh:mm"/"-hh:mm" offset and
// optional fractional seconds; nullopt for anything else.
std::optional<int64_t> parse_iso(std::string_view text);

// The calendar date ("2026-12-23") in Africa/Nairobi, which keeps UTC+3 all
// year, `days` after the day that contains `ms`.
std::string nairobi_date_plus_days(int64_t ms, int days);

}  // namespace tallyvane
