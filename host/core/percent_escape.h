// Percent escapes ("%2B") in addresses and form data.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tallyvane {

// The byte of the escape that starts at text[at] ('%' and two hexadecimal
// digits), or nothing when no complete escape starts there.
std::optional<char> escaped_byte(std::string_view text, std::size_t at);

}  // namespace tallyvane
