// Command-line settings of tallyvane-local.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "http/cors.h"
#include "http/faults.h"

namespace tallyvane {

struct ServiceOptions {
  int port = 8787;  // 0 picks a free port
  std::filesystem::path data_dir = ".tallyvane-local";
  bool reset = false;
  std::optional<std::filesystem::path> console_dir;
  int64_t access_ttl_seconds = 3600;
  // Test-only fault switch (http/faults.h): endpoint -> rule, and how long a
  // "timeout" holds its request.
  std::map<std::string, http::FaultRule> faults;
  int64_t fault_delay_ms = 3000;
  // CORS for the console's development server (http://localhost:5173):
  // development builds only.
  bool dev_server_origins = http::kDevelopmentBuild;
};

struct ShowHelp {};

// The parsed settings, a request for help, or an error text for the user.
using ParsedOptions = std::variant<ServiceOptions, ShowHelp, std::string>;

ParsedOptions parse_options(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace tallyvane
