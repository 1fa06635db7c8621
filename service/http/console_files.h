// Serves a built console (index.html and its assets) at the service's own
// origin, for browser tests.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <string>

namespace tallyvane::http {

// Mounts `dir` at "/". Returns an error text, empty on success.
std::string mount_console(httplib::Server& server, const std::filesystem::path& dir);

}  // namespace tallyvane::http
