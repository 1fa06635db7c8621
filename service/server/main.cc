// tallyvane-local: the loopback stand-in for the campaign-operations service.
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include "core/clock.h"
#include "server/local_service.h"
#include "server/options.h"
#include "server/rehearse_command.h"

int main(int argc, char** argv) {
  using namespace tallyvane;
  if (argc > 1 && std::string(argv[1]) == "rehearse") {
    return run_rehearse_command(std::vector<std::string>(argv + 2, argv + argc));
  }
  ParsedOptions parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (std::holds_alternative<ShowHelp>(parsed)) {
    std::cout << kUsage;
    return 0;
  }
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::cerr << "tallyvane-local: " << *error << "\n" << kUsage;
    return 2;
  }
  const ServiceOptions& options = std::get<ServiceOptions>(parsed);

  // SIGINT and SIGTERM are taken by a watcher thread rather than an
  // asynchronous handler, so the shutdown runs as ordinary code.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  SystemClock clock;
  try {
    LocalService service(options, clock);
    int port = service.bind();
    std::thread watcher([&service, stop_signals] {
      int signal = 0;
      sigwait(&stop_signals, &signal);
      // A signal that lands before the server is up still stops it.
      while (!service.running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      service.stop();
    });
    watcher.detach();
    std::cout << "tallyvane-local listening on http://127.0.0.1:" << port << std::endl;
    service.serve();
    std::cout << "tallyvane-local stopped" << std::endl;
  } catch (const StartupError& e) {
    std::cerr << "tallyvane-local: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
