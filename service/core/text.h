// Small text helpers the service's input checks share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tallyvane {

// `text` without leading and trailing white space (space, tab, line breaks,
// form feed, vertical tab).
std::string trimmed(std::string_view text);

// Characters (code points) of well-formed UTF-8 text.
size_t utf8_length(std::string_view text);

}  // namespace tallyvane
