// A bounded folder of rendered files (the form photos): each file is made
// once, on first request, and kept until the folder grows past its bound,
// when the least recently served files go first. Files are written under a
// temporary name and renamed into place, so a crash never leaves half a
// file; a request for a file that is being made waits for it instead of
// making it again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace tallyvane::storage {

class RenderCache {
 public:
  // Creates `dir` when missing and removes temporary files a crash left.
  // Throws std::filesystem::filesystem_error when the folder is unusable.
  RenderCache(std::filesystem::path dir, uint64_t max_bytes, size_t max_files);

  // The bytes kept under `name`, made by `render` when not kept yet. `name`
  // is a plain file name ([A-Za-z0-9_-] and dots, not starting with a dot);
  // anything else throws std::invalid_argument. An exception from `render`
  // passes through and nothing is kept.
  std::string get(const std::string& name, const std::function<std::string()>& render);

  bool contains(const std::string& name) const;
  std::filesystem::path path_of(const std::string& name) const;
  // What the folder holds now.
  uint64_t bytes() const;
  size_t files() const;

 private:
  void evict_locked();

  std::filesystem::path dir_;
  uint64_t max_bytes_;
  size_t max_files_;
  mutable std::mutex mutex_;
  std::condition_variable made_;
  std::set<std::string> making_;
  uint64_t bytes_ = 0;
  size_t files_ = 0;
  uint64_t temp_counter_ = 0;
};

// A random secret kept in `file` (created with owner-only access on first
// use, read back afterwards). Throws std::runtime_error when it can be
// neither read nor created.
std::string load_or_create_secret(const std::filesystem::path& file);

}  // namespace tallyvane::storage
