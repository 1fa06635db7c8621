/*
 * Runs the rehearse subcommand: it parses its own flags into a RehearseCommand, then plays a day
 * either against a running service named by --url or against a LocalService it starts itself on a
 * free port. A self-started service uses a temporary data folder unless --data names one, gets the
 * fixed set of day faults unless --no-faults is passed, and gets a fresh rehearsal campaign when
 * none is named. The exit status is run_rehearsal's, 2 for bad flags, or 1 when the service cannot
 * start.
 */
#include "server/rehearse_command.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include "core/clock.h"
#include "rehearse/campaign.h"
#include "server/local_service.h"

namespace tallyvane {

const char* const kRehearseUsage =
    "usage: tallyvane-local rehearse [--stations N] [--seed S] [--speed X] [--campaign ID]\n"
    "                                [--url http://127.0.0.1:PORT] [--data DIR] [--workers N]\n"
    "                                [--second-reports SHARE] [--large-photos SHARE]\n"
    "                                [--other-forms FILE] [--no-faults] [--quiet]\n"
    "\n"
    "Plays a counting day through the service's endpoints, audits what the service\n"
    "holds against what was sent, and prints the report of the day. Exits 1 when the\n"
    "audit finds a difference.\n"
    "\n"
    "  --stations N   stations that report (default 500; whole centres are taken)\n"
    "  --seed S       the day's plan (default 1)\n"
    "  --speed X      day time per wall time (default 720: twelve hours in a minute)\n"
    "  --campaign ID  play the day in this campaign; default: a fresh copy of the\n"
    "                 national counting campaign (only when the command starts the service)\n"
    "  --url URL      a running local service; default: start one on a free port\n"
    "  --data DIR     data of the started service (default: a fresh temporary folder)\n"
    "  --workers N    requests in flight at once (default 4)\n"
    "  --second-reports SHARE  stations reported twice, half by the same agent with\n"
    "                 the same figures, half by a second agent (default 0.04)\n"
    "  --large-photos SHARE    photos sent by the resumable path (default 0.05)\n"
    "  --other-forms FILE  another client sends forms to the campaign too: after\n"
    "                 the day, wait (up to 5 minutes) for FILE, a JSON array of the\n"
    "                 entries it sent, and audit those forms with the day's own\n"
    "  --no-faults    start the service without the fault switch\n"
    "  --quiet        no progress line\n";

namespace {

// Failures the started service injects: answers dropped after the commit,
// server errors and lost completions, each retried by the field's clients.
const std::vector<std::string> kDayFaults = {"sync=drop,5xx@7",           "submit=drop@29",
                                             "resumable-chunk=5xx@5",     "presign=5xx@31",
                                             "resumable-complete=drop@4", "incident=drop@3"};

// Whole-text integer parse for any type T; with uint64_t a leading "-" fails, so a negative seed
// is refused.
template <typename T>
std::optional<T> number(const std::string& text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

ParsedRehearse parse_rehearse_options(const std::vector<std::string>& args) {
  RehearseCommand command;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    auto& plan = command.rehearsal.plan;
    if (arg == "--help" || arg == "-h") return ShowHelp{};
    if (arg == "--no-faults") {
      command.faults = false;
    } else if (arg == "--quiet") {
      command.rehearsal.progress = false;
    } else if (arg == "--stations") {
      // value_or("") turns a missing value into an empty text, which number rejects, so a flag
      // given last gets the same message as a bad number.
      auto n = number<int>(value().value_or(""));
      if (!n || *n < 1 || *n > 100000) return "--stations needs a number from 1";
      plan.stations = *n;
    } else if (arg == "--seed") {
      auto n = number<uint64_t>(value().value_or(""));
      if (!n) return "--seed needs a whole number";
      plan.seed = *n;
    } else if (arg == "--speed") {
      const std::string text = value().value_or("");
      char* end = nullptr;
      const double speed = std::strtod(text.c_str(), &end);
      // strtod accepts forms such as "1e3" or "inf"; inf is caught by the 1e7 bound, and the
      // negated test also refuses NaN, which fails every comparison.
      if (text.empty() || *end != '\0' || !(speed >= 1) || speed > 1e7) {
        return "--speed needs a number from 1 (real time) up";
      }
      plan.speed = speed;
    } else if (arg == "--second-reports" || arg == "--large-photos") {
      const std::string text = value().value_or("");
      char* end = nullptr;
      const double share = std::strtod(text.c_str(), &end);
      // Written as a negated range test so that "nan" is refused as well.
      if (text.empty() || *end != '\0' || !(share >= 0 && share <= 1)) {
        return arg + " needs a share from 0 to 1";
      }
      (arg == "--second-reports" ? plan.second_report_share : plan.large_photo_share) = share;
    } else if (arg == "--workers") {
      auto n = number<int>(value().value_or(""));
      if (!n || *n < 1 || *n > 64) return "--workers needs a number from 1 to 64";
      command.rehearsal.workers = *n;
    } else if (arg == "--campaign") {
      auto text = value();
      if (!text || text->empty()) return "--campaign needs a campaign id";
      command.rehearsal.campaign_id = *text;
    } else if (arg == "--other-forms") {
      auto text = value();
      if (!text || text->empty()) return "--other-forms needs a file";
      command.rehearsal.other_forms_path = *text;
    } else if (arg == "--data") {
      auto text = value();
      if (!text || text->empty()) return "--data needs a directory";
      command.data_dir = *text;
    } else if (arg == "--url") {
      const std::string text = value().value_or("");
      const std::string prefix = "http://127.0.0.1:";
      auto port =
          text.rfind(prefix, 0) == 0 ? number<int>(text.substr(prefix.size())) : std::nullopt;
      if (!port || *port < 1 || *port > 65535) {
        return "--url needs the local service's address, http://127.0.0.1:PORT";
      }
      command.url = text;
      command.rehearsal.port = *port;
    } else {
      return "unknown argument: " + arg;
    }
  }
  // Checked after the loop so the order of flags does not matter; without --url a missing campaign
  // is created once the service has started.
  if (!command.url.empty() && command.rehearsal.campaign_id.empty()) {
    return "--url needs --campaign: a running service cannot be given a fresh campaign";
  }
  return command;
}

int run_rehearse_command(const std::vector<std::string>& args) {
  ParsedRehearse parsed = parse_rehearse_options(args);
  if (std::holds_alternative<ShowHelp>(parsed)) {
    std::cout << kRehearseUsage;
    return 0;
  }
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::cerr << "tallyvane-local rehearse: " << *error << "\n" << kRehearseUsage;
    return 2;
  }
  RehearseCommand command = std::get<RehearseCommand>(parsed);
  // Set after parsing, so every run gets a new salt even with the same --seed; no flag sets it.
  command.rehearsal.plan.run_salt = std::random_device{}();
  // With --url nothing is started here, so --data and --no-faults have no effect on this path.
  if (!command.url.empty()) {
    return rehearse::run_rehearsal(command.rehearsal, std::cout, std::cerr);
  }

  // Start a service of our own, with the fault switch set.
  ServiceOptions service_options;
  // Port 0 makes bind pick a free port, which is then handed to the rehearsal.
  service_options.port = 0;
  std::filesystem::path temporary;
  if (command.data_dir.empty()) {
    // mkdtemp replaces the trailing XXXXXX in place, so pattern then holds the created folder;
    // only this folder is removed at the end, never one named by --data.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tallyvane-rehearsal-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::cerr << "tallyvane-local rehearse: cannot make a temporary folder\n";
      return 1;
    }
    temporary = pattern;
    service_options.data_dir = temporary;
  } else {
    service_options.data_dir = command.data_dir;
  }
  if (command.faults) {
    for (const std::string& spec : kDayFaults) {
      std::string endpoint;
      http::FaultRule rule;
      // The specs are the constants in kDayFaults, so parse_fault's result is not looked at.
      http::parse_fault(spec, endpoint, rule);
      service_options.faults[endpoint] = rule;
    }
    // A timeout fault holds its request 200 ms here instead of the 3000 ms default.
    service_options.fault_delay_ms = 200;
    command.rehearsal.faults_note = "";
    // Joins the specs with single spaces, e.g. "sync=drop,5xx@7 submit=drop@29 ...".
    for (const std::string& spec : kDayFaults) {
      command.rehearsal.faults_note += (command.rehearsal.faults_note.empty() ? "" : " ") + spec;
    }
  }
  int status = 1;
  try {
    SystemClock clock;
    std::cerr << "Starting a local service in " << service_options.data_dir.string() << " …\n";
    LocalService service(service_options, clock);
    // Created through the service's own database before bind, so the campaign exists before any
    // request can arrive.
    if (command.rehearsal.campaign_id.empty()) {
      command.rehearsal.campaign_id =
          rehearse::create_rehearsal_campaign(service.context().db, clock.now_ms());
    }
    command.rehearsal.port = service.bind();
    std::thread server([&service] { service.serve(); });
    while (!service.running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    status = rehearse::run_rehearsal(command.rehearsal, std::cout, std::cerr);
    // stop ends open streams and then the server, which lets serve return so that join completes.
    service.stop();
    server.join();
  } catch (const std::exception& e) {
    std::cerr << "tallyvane-local rehearse: " << e.what() << "\n";
    status = 1;
  }
  if (!temporary.empty()) {
    // Removal errors go into ignored, so cleanup never changes the exit status.
    std::error_code ignored;
    std::filesystem::remove_all(temporary, ignored);
  }
  return status;
}

}  // namespace tallyvane
