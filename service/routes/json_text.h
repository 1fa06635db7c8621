// Writing JSON answers of thousands of records straight into one text, for
// the register's lists: building a JSON tree of them first cost far more
// than the queries. Each piece writes exactly what nlohmann::json's dump
// writes for the same value (the escapes, the number forms), and callers
// write an object's members in name order as nlohmann::json keeps them, so
// the answers are byte for byte the same as before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyvane::routes::json_text {

void append_integer(std::string& out, int64_t value);
// The shortest text that reads back as the same number, in nlohmann's form
// (37 is "37.0"); a value that is not finite is null.
void append_real(std::string& out, double value);
void append_text(std::string& out, std::string_view text);
// `"name":`, after a comma unless it opens the object.
void append_name(std::string& out, std::string_view name, bool first = false);

}  // namespace tallyvane::routes::json_text
