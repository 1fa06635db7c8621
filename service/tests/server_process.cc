/*
 * Forks and execs the server binary with its standard output piped back, reads the first line it
 * prints to learn the loopback port it chose, and later stops it with SIGTERM and reaps it with
 * waitpid.
 */
#include "tests/server_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace tallyvane::testing {

ServerProcess start_server_process(const char* binary, const std::filesystem::path& data) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return {};
  }
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    // Port 0 asks the server to choose a free port; _exit(127) is reached only if exec failed.
    execl(binary, binary, "--port", "0", "--data", data.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  ServerProcess server{pid, 0, {}};
  if (FILE* child_out = fdopen(out[0], "r")) {
    char line[256] = {};
    if (fgets(line, sizeof line, child_out)) server.first_line = line;
    fclose(child_out);
  } else {
    close(out[0]);
  }
  const std::string prefix = "tallyvane-local listening on http://127.0.0.1:";
  if (server.first_line.rfind(prefix, 0) == 0)
    server.port = std::stoi(server.first_line.substr(prefix.size()));
  return server;
}

int stop_server_process(const ServerProcess& server) {
  if (server.pid <= 0) return -1;
  kill(server.pid, SIGTERM);
  int status = 0;
  return waitpid(server.pid, &status, 0) == server.pid ? status : -1;
}

}  // namespace tallyvane::testing
