// Photo storage of the local service: presigned upload targets on the
// service itself, resumable chunked uploads, and the stored photos served at
// unguessable public addresses. Bytes live in files under the data
// directory, named by the service; the database holds what they are.
// Refusals are thrown as ApiError with the status to answer; a full disk is
// 507 "storage_full", which a sender retries later.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "storage/database.h"

namespace tallyvane::storage {

inline constexpr int64_t kMaxPhotoBytes = 10485760;
inline constexpr int64_t kMinChunkBytes = 65536;
inline constexpr int64_t kMaxChunkBytes = 4194304;
inline constexpr int64_t kUploadLifetimeMs = 24LL * 3600 * 1000;

bool accepted_photo_type(const std::string& content_type);

// Where a stored photo is served: the service's own address, this path and
// the photo's public token.
inline constexpr std::string_view kPublicPhotoPath = "/storage/v1/object/public/";

class PhotoStore {
 public:
  // `root` is the directory for photo files; `base_url` gives the service's
  // own address ("http://127.0.0.1:<port>") when an address is handed out.
  // Asked before each photo file is written with the step's name
  // ("photo-put", "photo-chunk", "photo-complete"); true makes the write
  // fail as on a full disk. For the fault switch of tests.
  using WriteFault = std::function<bool(std::string_view step)>;

  PhotoStore(storage::Database& db, std::filesystem::path root,
             std::function<std::string()> base_url, WriteFault write_fault = {});

  // At start-up: undoes claims that a crash left between claiming an upload
  // and storing its bytes, removes half-written files, and expires uploads
  // abandoned for a day.
  void recover(int64_t now_ms);

  nlohmann::json presign(const std::string& campaign_id, std::optional<int64_t> station_id,
                         const std::string& filename, const std::string& content_type,
                         int64_t now_ms);
  // The presigned PUT: answers what the storage would.
  nlohmann::json put_presigned(const std::string& token, const std::string& content_type,
                               const std::string& body, int64_t now_ms);
  nlohmann::json confirm(const std::string& campaign_id, const std::string& object_key,
                         int64_t now_ms);

  nlohmann::json init_resumable(const std::string& campaign_id, std::optional<int64_t> station_id,
                                const std::string& filename, const std::string& content_type,
                                int64_t total_size, int64_t chunk_size, int64_t now_ms);
  nlohmann::json resumable_status(const std::string& campaign_id, const std::string& session_id,
                                  int64_t now_ms);
  void put_chunk(const std::string& campaign_id, const std::string& session_id,
                 const std::string& index, const std::string& chunk_type,
                 const std::string& body, int64_t now_ms);
  nlohmann::json complete_resumable(const std::string& campaign_id,
                                    const std::string& session_id, int64_t now_ms);

  struct Served {
    std::filesystem::path file;
    std::string content_type;
  };
  // The stored photo behind a public token, or nullopt.
  std::optional<Served> public_photo(const std::string& token);
  // The public address of the stored photo with `token`.
  std::string public_url(const std::string& token) const;

 private:
  std::filesystem::path chunk_dir(const std::string& session_id) const;
  // Writes `bytes` durably under `file`; 507 storage_full on a full disk.
  void write_file(const std::filesystem::path& file, const std::string& bytes,
                  std::string_view step);
  void expire_sessions(int64_t now_ms);

  storage::Database& db_;
  std::filesystem::path root_;
  std::function<std::string()> base_url_;
  WriteFault write_fault_;
};

}  // namespace tallyvane::storage
