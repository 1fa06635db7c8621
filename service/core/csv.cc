/*
 * Formats CSV output. csv_field guards text a spreadsheet would treat as a formula and quotes
 * fields that need it. csv_line joins fields with commas and ends each row with CRLF.
 */
#include "core/csv.h"

namespace tallyvane {

std::string csv_field(std::string_view text) {
  std::string value;
  // The apostrophe is added before the quoting check. So "=1,2" becomes "'=1,2" and is then quoted
  // as a whole.
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
    value = "'";
  }
  value += text;
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    // An embedded quote is doubled: a"b,c is written as "a""b,c".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string csv_line(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += csv_field(fields[i]);
  }
  line += "\r\n";
  return line;
}

}  // namespace tallyvane
