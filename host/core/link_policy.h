// Which addresses the page may hand to the system's default handler: web
// links, mail links and telephone links. Everything else is refused with a
// text the page can show.
#pragma once

#include <string_view>

#include "outcome.h"

namespace tallyvane {

inline constexpr std::size_t kMaxExternalUrlLength = 8192;

Outcome<Done> check_external_url(std::string_view url);

}  // namespace tallyvane
