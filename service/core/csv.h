// Comma-separated values for downloads that people open in spreadsheets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallyvane {

// One field: quoted when it holds a comma, quote or line break; a text that a
// spreadsheet would run as a formula (leading =, +, -, @, tab or carriage
// return) gets a leading apostrophe so it is shown, never evaluated.
std::string csv_field(std::string_view text);

// One line of fields joined by commas, ending in CRLF.
std::string csv_line(const std::vector<std::string>& fields);

}  // namespace tallyvane
