/*
 * Finds the process's file descriptor for a request's connection by walking /proc/self/fd. It
 * skips the listing's own descriptor and non-sockets, and matches each socket's peer and local
 * address and port against those the request carries. It returns the first match, or -1, including
 * when /proc cannot be read.
 */
#include "http/connection_socket.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace tallyvane::http {

namespace {

// The port is compared as a number and the address as inet_ntop text, so the request's address
// string must be in that same textual form. Other address families never match.
bool same_endpoint(const sockaddr_storage& address, const std::string& host, int port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
    if (ntohs(in->sin_port) != port) return false;
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
    if (ntohs(in6->sin6_port) != port) return false;
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
  } else {
    return false;
  }
  return host == text;
}

}  // namespace

int connection_socket(const httplib::Request& req) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/proc/self/fd"), closedir);
  if (!dir) return -1;
  const int own = dirfd(dir.get());
  while (const dirent* entry = readdir(dir.get())) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and ".." and any name that is not wholly a number.
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    struct stat info;
    if (fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    sockaddr_storage peer{}, local{};
    socklen_t peer_size = sizeof peer, local_size = sizeof local;
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 ||
        getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &local_size) != 0) {
      continue;
    }
    if (same_endpoint(peer, req.remote_addr, req.remote_port) &&
        same_endpoint(local, req.local_addr, req.local_port)) {
      return static_cast<int>(fd);
    }
  }
  return -1;
}

}  // namespace tallyvane::http
