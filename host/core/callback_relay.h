// Takes the one-time sign-in code out of a tallyvane:// callback address. Only
// the query matters: scheme, host, path and fragment are not examined.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallyvane {

inline constexpr std::string_view kAuthCallbackEvent = "desktop-auth-callback";

using FormField = std::pair<std::string, std::string>;

// Decodes a query as form data: fields separated by "&", name and value split
// at the first "=", "+" read as a space, percent escapes decoded as UTF-8 with
// ill-formed sequences replaced (never rejected).
std::vector<FormField> decode_form(std::string_view query);

// The query of an address (between the first "?" and the fragment), if any.
std::optional<std::string_view> query_of(std::string_view address);

// The value of the first field named exactly "code", possibly empty; nullopt
// when the address has no such field.
std::optional<std::string> sign_in_code(std::string_view address);

}  // namespace tallyvane
