// `tallyvane-local rehearse`: plays a counting day against a running local
// service (--url) or one it starts itself, then audits it.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "rehearse/rehearsal.h"
#include "server/options.h"

namespace tallyvane {

struct RehearseCommand {
  rehearse::RehearsalOptions rehearsal;
  std::string url;       // a running service; empty: start one
  std::string data_dir;  // the started service's data; empty: a fresh temporary one
  bool faults = true;    // start the service with the fault switch set
};

using ParsedRehearse = std::variant<RehearseCommand, ShowHelp, std::string>;

ParsedRehearse parse_rehearse_options(const std::vector<std::string>& args);

// Runs the command; the process exit status.
int run_rehearse_command(const std::vector<std::string>& args);

extern const char* const kRehearseUsage;

}  // namespace tallyvane
