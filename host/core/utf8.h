// UTF-8 checks shared by the vault (stored data must be text) and the callback
// relay (decoded query bytes become text, never rejected).
#pragma once

#include <string>
#include <string_view>

namespace tallyvane {

bool is_valid_utf8(std::string_view bytes);

// Returns the bytes as UTF-8, each maximal ill-formed subsequence replaced by
// U+FFFD (the same replacement browsers apply when decoding form data).
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace tallyvane
