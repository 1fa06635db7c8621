// Runs the tallyvane-local binary as a child process on a free loopback port,
// as a person would start it; used by the process tests and the benchmark.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tallyvane::testing {

struct ServerProcess {
  pid_t pid = -1;
  int port = 0;            // 0 when the first line was not the listening line
  std::string first_line;  // what the server printed first
};

// Starts `binary --port 0 --data <data>` and reads its first line of output.
ServerProcess start_server_process(const char* binary, const std::filesystem::path& data);

// Sends SIGTERM and waits; the exit status as waitpid reports it, or -1.
int stop_server_process(const ServerProcess& server);

}  // namespace tallyvane::testing
