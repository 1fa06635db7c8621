/*
 * Keeps rendered files in one folder held under a byte bound and a file bound, with running totals
 * in memory that are recounted from the folder at each eviction. get handles one name at a time
 * through the making_ set and the made_ condition variable: a caller either finds the file, or
 * claims the name and renders outside the lock while later callers for that name wait. New files
 * are written and fsynced under a temporary name, then renamed into place. Eviction removes the
 * oldest modification times first, and serving a file refreshes its time.
 */
#include "storage/render_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/crypto.h"

namespace tallyvane::storage {

namespace fs = std::filesystem;

namespace {

// Marks files still being written; the constructor deletes them and eviction skips them.
constexpr std::string_view kTempSuffix = ".tmp";

// The name must be longer than the suffix, so a file named just ".tmp" is not treated as
// temporary.
bool is_temp(const fs::path& file) {
  const std::string name = file.filename().string();
  return name.size() > kTempSuffix.size() &&
         name.compare(name.size() - kTempSuffix.size(), kTempSuffix.size(), kTempSuffix) == 0;
}

// Only letters, digits, '-', '_' and '.' are allowed, with no leading dot, so the name has no
// slash and cannot be "." or "..". The joined path therefore stays directly inside the folder.
bool plain_name(const std::string& name) {
  if (name.empty() || name.front() == '.' || name.size() > 200) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_' || c == '.';
  });
}

// Gives nullopt when the file cannot be opened or the read fails; an empty file gives an empty
// string.
std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Writes `bytes` to `file` and flushes them to the disk.
bool write_file(const fs::path& file, const std::string& bytes) {
  // Truncates an existing file, and a new one is created readable by the owner only. The loop
  // handles short writes, and fsync makes the bytes durable before the caller renames or links
  // them.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  return ::close(fd) == 0 && synced;
}

}  // namespace

RenderCache::RenderCache(fs::path dir, uint64_t max_bytes, size_t max_files)
    : dir_(std::move(dir)), max_bytes_(max_bytes), max_files_(max_files) {
  fs::create_directories(dir_);
  for (const auto& entry : fs::directory_iterator(dir_)) {
    if (!entry.is_regular_file()) continue;
    if (is_temp(entry.path())) {
      std::error_code ec;
      fs::remove(entry.path(), ec);
      continue;
    }
    bytes_ += entry.file_size();
    ++files_;
  }
  // evict_locked expects the mutex to be held, so it is taken here too; a leftover set over the
  // bound is trimmed at start-up.
  std::lock_guard<std::mutex> lock(mutex_);
  evict_locked();
}

fs::path RenderCache::path_of(const std::string& name) const {
  // Every public entry goes through this check, so a refused name throws before any disk access.
  if (!plain_name(name)) throw std::invalid_argument("not a cache file name: " + name);
  return dir_ / name;
}

bool RenderCache::contains(const std::string& name) const {
  std::error_code ec;
  // Reads the disk without the mutex, so a file still being made counts as absent until its
  // rename.
  return fs::is_regular_file(path_of(name), ec);
}

uint64_t RenderCache::bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

size_t RenderCache::files() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return files_;
}

std::string RenderCache::get(const std::string& name, const std::function<std::string()>& render) {
  const fs::path file = path_of(name);
  std::unique_lock<std::mutex> lock(mutex_);
  // Waits while another thread renders this name, then finds that thread's file instead of
  // rendering again.
  made_.wait(lock, [&] { return making_.count(name) == 0; });
  if (auto kept = read_file(file)) {
    // Served now: the last to be evicted.
    std::error_code ec;
    // Eviction sorts by modification time, so touching the file here keeps it longest; a failure
    // to touch it is ignored.
    fs::last_write_time(file, fs::file_time_type::clock::now(), ec);
    return *kept;
  }
  // The name is claimed before unlocking, so later callers for it wait at made_.
  making_.insert(name);
  const uint64_t serial = ++temp_counter_;
  lock.unlock();

  std::string bytes;
  // The process id keeps temporary names apart when two processes share the folder. For example,
  // name "a.png", pid 42 and serial 7 give "a.png.42-7.tmp".
  const fs::path temp = dir_ / (name + "." + std::to_string(::getpid()) + "-" +
                                std::to_string(serial) + std::string(kTempSuffix));
  bool kept = false;
  try {
    bytes = render();
    if (write_file(temp, bytes)) {
      std::error_code ec;
      fs::rename(temp, file, ec);
      kept = !ec;
    }
    // When the write or the rename fails, the temporary file is removed and the rendered bytes are
    // still returned, but they are not counted or kept.
    if (!kept) {
      std::error_code ec;
      fs::remove(temp, ec);
    }
  } catch (...) {
    // The claim must be dropped and waiters woken on failure as well, or they would wait forever;
    // each of them then renders the name itself.
    lock.lock();
    making_.erase(name);
    made_.notify_all();
    throw;
  }

  lock.lock();
  making_.erase(name);
  if (kept) {
    bytes_ += bytes.size();
    ++files_;
    evict_locked();
  }
  made_.notify_all();
  return bytes;
}

void RenderCache::evict_locked() {
  if (bytes_ <= max_bytes_ && files_ <= max_files_) return;
  // Down to nine tenths of the bound, so that eviction is not run on every
  // new file.
  const uint64_t byte_goal = max_bytes_ - max_bytes_ / 10;
  // For example, a max_bytes of 1000 gives a goal of 900, and a max_files of 5 gives 5 - 0 = 5
  // because of integer division.
  const size_t file_goal = max_files_ - max_files_ / 10;
  struct Kept {
    fs::path file;
    fs::file_time_type when;
    uint64_t size;
  };
  std::vector<Kept> kept;
  uint64_t bytes = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_, ec)) {
    // Rescans the folder so the totals match the disk, including files written by other processes;
    // an entry whose type cannot be read is skipped.
    if (!entry.is_regular_file(ec) || is_temp(entry.path())) continue;
    const uint64_t size = entry.file_size(ec);
    kept.push_back({entry.path(), entry.last_write_time(ec), size});
    bytes += size;
  }
  // Oldest modification time first, that is, the least recently served or made.
  std::sort(kept.begin(), kept.end(),
            [](const Kept& a, const Kept& b) { return a.when < b.when; });
  size_t files = kept.size();
  for (const Kept& item : kept) {
    if (bytes <= byte_goal && files <= file_goal) break;
    // A file that cannot be removed stays counted, and the loop goes on to the next oldest.
    if (fs::remove(item.file, ec)) {
      bytes -= item.size;
      --files;
    }
  }
  bytes_ = bytes;
  files_ = files;
}

std::string load_or_create_secret(const fs::path& file) {
  // Each of up to 20 rounds reads the file, and tries to create it when the file is absent or
  // empty.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (auto kept = read_file(file); kept && !kept->empty()) return *kept;
    // Written in full under another name, then linked into place: a reader
    // never sees half a secret, and of two starts at once one secret wins.
    const std::string secret = crypto::random_token(32);
    const fs::path temp = file.string() + "." + std::to_string(::getpid()) + std::string(kTempSuffix);
    if (!write_file(temp, secret)) {
      throw std::runtime_error("cannot write " + temp.string());
    }
    // Unlike rename, link fails with EEXIST when the target exists, so only one creator's secret
    // takes its place. The temporary name is removed either way.
    const bool linked = ::link(temp.c_str(), file.c_str()) == 0;
    const int link_error = errno;
    std::error_code ec;
    fs::remove(temp, ec);
    if (linked) return secret;
    if (link_error != EEXIST) throw std::runtime_error("cannot create " + file.string());
    // Another creator won the race; the short pause gives it time before the file is read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  throw std::runtime_error("cannot read " + file.string());
}

}  // namespace tallyvane::storage
