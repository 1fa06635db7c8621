/*
 * Turns the command line into ServiceOptions, a help request or an error text, and holds the usage
 * text that main prints in both of the last two cases. parse_options walks the arguments once, and
 * each flag that takes a value consumes the argument after it. It returns at the first error or
 * help flag, so later arguments are never checked. Flags left out keep the defaults from
 * ServiceOptions, and a repeated flag overwrites the earlier value.
 */
#include "server/options.h"

#include <charconv>

namespace tallyvane {

const char* const kUsage =
    "usage: tallyvane-local [--port 8787] [--data DIR] [--reset] [--console DIR]\n"
    "                       [--access-ttl SECONDS] [--fault SPEC]... [--fault-delay-ms MS]\n"
    "       tallyvane-local rehearse [--help | OPTIONS]   play and audit a counting day\n"
    "\n"
    "  --port N            listen on 127.0.0.1:N (0 picks a free port; default 8787)\n"
    "  --data DIR          keep the database in DIR (default ./.tallyvane-local)\n"
    "  --reset             throw the stored data away and seed the election afresh\n"
    "  --console DIR       also serve a built console from DIR at /\n"
    "  --access-ttl SECS   lifetime of access tokens in seconds (default 3600)\n"
    "  --fault SPEC        FOR TESTS ONLY: make an endpoint fail on purpose;\n"
    "                      SPEC is ENDPOINT=MODE[,MODE...][@EVERY], MODE 5xx, timeout\n"
    "                      or drop (applied, then the connection dropped); ENDPOINT one of\n"
    "                      presign, storage-put, confirm, resumable-init, resumable-status,\n"
    "                      resumable-chunk, resumable-complete, submit, sync\n"
    "  --fault-delay-ms MS how long a \"timeout\" fault holds its request (default 3000)\n";

namespace {

// Accepts only text that is wholly a base-10 integer: "80x", an empty text, a leading "+" or a
// value past the int64 range all give nullopt.
std::optional<int64_t> parse_int(const std::string& text) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& args) {
  ServiceOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Advances i past the value it returns, so the loop's ++i then lands on the next flag; a flag
    // given last gets nullopt.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    // Checked at each argument in turn, so an error in an earlier argument has already returned:
    // "--port x --help" reports the port error.
    if (arg == "--help" || arg == "-h") return ShowHelp{};
    if (arg == "--reset") {
      options.reset = true;
    } else if (arg == "--port") {
      auto text = value();
      auto port = text ? parse_int(*text) : std::nullopt;
      // Port 0 passes here; LocalService::bind then picks any free port.
      if (!port || *port < 0 || *port > 65535) return "--port needs a number from 0 to 65535";
      options.port = static_cast<int>(*port);
    } else if (arg == "--data") {
      auto text = value();
      if (!text || text->empty()) return "--data needs a directory";
      options.data_dir = *text;
    } else if (arg == "--console") {
      auto text = value();
      if (!text || text->empty()) return "--console needs a directory";
      options.console_dir = *text;
    } else if (arg == "--access-ttl") {
      auto text = value();
      auto ttl = text ? parse_int(*text) : std::nullopt;
      // The upper bound, 30 * 24 * 3600 = 2592000 seconds, is thirty days.
      if (!ttl || *ttl < 1 || *ttl > 30 * 24 * 3600) {
        return "--access-ttl needs a number of seconds from 1 to 2592000";
      }
      options.access_ttl_seconds = *ttl;
    } else if (arg == "--fault") {
      auto text = value();
      if (!text) return "--fault needs ENDPOINT=MODE[,MODE...][@EVERY]";
      std::string endpoint;
      http::FaultRule rule;
      // parse_fault's error text is returned unchanged; a second --fault for the same endpoint
      // replaces the first rule, since faults is keyed by endpoint.
      if (auto error = http::parse_fault(*text, endpoint, rule)) return *error;
      options.faults[endpoint] = std::move(rule);
    } else if (arg == "--fault-delay-ms") {
      auto text = value();
      auto delay = text ? parse_int(*text) : std::nullopt;
      if (!delay || *delay < 0 || *delay > 600000) {
        return "--fault-delay-ms needs a number of milliseconds from 0 to 600000";
      }
      options.fault_delay_ms = *delay;
    } else {
      return "unknown argument: " + arg;
    }
  }
  return options;
}

}  // namespace tallyvane
