/*
 * Keeps campaign photos as files under `root_` and their records in photo_objects, with two ways
 * in. One is a presigned single PUT: presign, then put_presigned, then confirm. The other is a
 * resumable upload: init_resumable, put_chunk for each index, then complete_resumable, which
 * assembles the chunk files under root_/chunks/<session> into one photo. Before writing bytes a
 * request claims the record, moving an object to 'storing' or a session to 'completing', and
 * undoes the claim if the write fails, so racing requests store the bytes once. recover undoes
 * claims left by a crash and removes ".part" files; public_photo serves only stored or confirmed
 * objects by their public token.
 */
#include "storage/photo_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <system_error>

#include "core/api_error.h"
#include "core/crypto.h"
#include "core/timefmt.h"

namespace tallyvane::storage {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Any other type maps to ".jpg"; presign and init_resumable check accepted_photo_type first.
std::string extension_for(const std::string& content_type) {
  if (content_type == "image/png") return ".png";
  if (content_type == "image/webp") return ".webp";
  return ".jpg";
}

// A random name made only of URL-safe Base64 characters: safe as a file name
// and as a path segment.
std::string random_name() { return crypto::random_token(24); }

// Failed writes are logged once per cause, not once per request.
void log_write_failure(const std::string& what, int error) {
  // The set of errno values is static, so each distinct cause is logged once for the life of the
  // process. For example, ENOSPC twice and then EIO give two log lines.
  static std::mutex mutex;
  static std::set<int> logged;
  std::lock_guard<std::mutex> lock(mutex);
  if (!logged.insert(error).second) return;
  std::cerr << "tallyvane-local: cannot store " << what << ": " << std::strerror(error)
            << (error == ENOSPC || error == EDQUOT ? " (the disk is full; photo uploads answer 507 "
                                                     "until there is room)"
                                                   : "")
            << std::endl;
}

// A full disk or exhausted quota answers 507 so clients can retry later; any other error answers
// 500.
[[noreturn]] void refuse_write(const std::string& what, int error) {
  log_write_failure(what, error);
  if (error == ENOSPC || error == EDQUOT) {
    throw ApiError(507, "The local service has run out of disk space; try again later.",
                   "storage_full");
  }
  throw ApiError(500, "The photo could not be stored.", "storage_failed");
}

}  // namespace

// Bytes reach their final name only whole and on disk: written to a ".part"
// file, closed and checked, flushed with fsync, renamed, and the directory
// flushed; only then may the caller mark them stored. A failure at any step
// leaves no file behind.
void PhotoStore::write_file(const fs::path& file, const std::string& bytes,
                            std::string_view step) {
  const std::string partial = file.string() + ".part";
  // refuse_write never returns, so after fail(...) no following line runs, and the partial file is
  // always unlinked first.
  const auto fail = [&](int error) {
    ::unlink(partial.c_str());
    refuse_write("photos in " + file.parent_path().string(), error);
  };
  // O_TRUNC discards any leftover partial file of the same name, and mode 0600 leaves the file
  // readable only by the service's user.
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail(errno);
  size_t done = 0;
  // A full disk may be simulated (for tests) after half of the bytes.
  const bool full = write_fault_ && write_fault_(step);
  const size_t limit = full ? bytes.size() / 2 : bytes.size();
  // write may accept fewer bytes than asked, so the loop resumes at `done` until the limit is
  // reached; an interrupted call is retried.
  while (done < limit) {
    const ssize_t n = ::write(fd, bytes.data() + done, limit - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      fail(error);
    }
    done += static_cast<size_t>(n);
  }
  if (full) {
    ::close(fd);
    fail(ENOSPC);
  }
  // Flushing before the rename means the final name never points at bytes that are not yet on
  // disk.
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    fail(error);
  }
  if (::close(fd) != 0) fail(errno);
  if (::rename(partial.c_str(), file.c_str()) != 0) fail(errno);
  // Syncing the directory makes the rename itself durable. If the directory cannot be opened, that
  // step is skipped without an error.
  const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

namespace {

// For example, campaign "c1" with no station and a PNG gives "c1/unassigned/<random>.png"; the
// random part keeps keys distinct.
std::string object_key_for(const std::string& campaign_id, std::optional<int64_t> station_id,
                           const std::string& content_type) {
  const std::string station = station_id ? std::to_string(*station_id) : "unassigned";
  return campaign_id + "/" + station + "/" + crypto::random_token(16) +
         extension_for(content_type);
}

// Accepts only 1 to 9 ASCII digits, so the value stays below one billion and cannot overflow. "",
// "-1" and "1e3" are refused, while "007" gives 7.
std::optional<int64_t> parse_index(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

bool accepted_photo_type(const std::string& content_type) {
  return content_type == "image/jpeg" || content_type == "image/png" ||
         content_type == "image/webp";
}

PhotoStore::PhotoStore(storage::Database& db, fs::path root, std::function<std::string()> base_url,
                       WriteFault write_fault)
    : db_(db),
      root_(std::move(root)),
      base_url_(std::move(base_url)),
      write_fault_(std::move(write_fault)) {
  // This overload throws std::filesystem::error when the directories cannot be made, so the store
  // cannot be built without its chunk directory.
  fs::create_directories(root_ / "chunks");
}

void PhotoStore::recover(int64_t now_ms) {
  // A crash between claiming an upload and storing its bytes: the claim is
  // undone, so that the upload can be sent again; a file it may have left
  // under its final name is removed, since nothing vouches for it.
  db_.with([&](storage::Database::Connection& db) {
    db.transaction([&] {
      // Rows left in 'storing' are read first, so their files are removed before the status goes
      // back to 'presigned'.
      auto stuck = db.prepare("SELECT file_name FROM photo_objects WHERE status = 'storing'");
      while (stuck.step()) {
        std::error_code ec;
        fs::remove(root_ / stuck.text_at(0), ec);
      }
      // 'completing' sessions go back to 'active', with their chunks still in place, so
      // complete_resumable can be called again.
      db.exec_script(
          "UPDATE photo_objects SET status = 'presigned' WHERE status = 'storing';"
          "UPDATE upload_sessions SET status = 'active' WHERE status = 'completing';");
    });
  });
  // Half-written files of any earlier run.
  std::error_code ec;
  // The walk also covers the chunk directories. It stops quietly at the first error, and a file
  // that cannot be removed is skipped.
  for (auto it = fs::recursive_directory_iterator(root_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == ".part") {
      std::error_code remove_ec;
      fs::remove(it->path(), remove_ec);
    }
  }
  expire_sessions(now_ms);
}

// Only 'active' sessions past their time expire. Rows change in one transaction, and the chunk
// directories are removed after the lock is released; a failed removal is ignored.
void PhotoStore::expire_sessions(int64_t now_ms) {
  // Uploads abandoned for a day give their chunks back.
  std::vector<std::string> expired = db_.with([&](storage::Database::Connection& db) {
    return db.transaction([&] {
      std::vector<std::string> ids;
      auto rows = db.prepare(
          "SELECT id FROM upload_sessions WHERE status = 'active' AND expires_ms <= ?");
      rows.bind_all({now_ms});
      while (rows.step()) ids.push_back(rows.text_at(0));
      for (const std::string& id : ids) {
        db.prepare("DELETE FROM upload_chunks WHERE session_id = ?").run({id});
        db.prepare("UPDATE upload_sessions SET status = 'expired' WHERE id = ?").run({id});
      }
      return ids;
    });
  });
  for (const std::string& id : expired) {
    std::error_code ec;
    fs::remove_all(chunk_dir(id), ec);
  }
}

// base_url_ is called on every use, so addresses follow whatever base it reports at that moment.
std::string PhotoStore::public_url(const std::string& token) const {
  return base_url_() + std::string(kPublicPhotoPath) + token;
}

fs::path PhotoStore::chunk_dir(const std::string& session_id) const {
  return root_ / "chunks" / session_id;
}

json PhotoStore::presign(const std::string& campaign_id, std::optional<int64_t> station_id,
                         const std::string& filename, const std::string& content_type,
                         int64_t now_ms) {
  if (!accepted_photo_type(content_type)) {
    throw ApiError(400, "Only JPEG, PNG or WebP photos can be uploaded.", "invalid_type");
  }
  // The three random values have separate roles: the key names the object to clients, the upload
  // token authorises one PUT, and the public token forms the public address.
  const std::string key = object_key_for(campaign_id, station_id, content_type);
  const std::string upload_token = crypto::random_token(32);
  const std::string public_token = crypto::random_token(32);
  const std::string file_name = random_name() + extension_for(content_type);
  // Only the SHA-256 of the upload token is stored; the token itself appears once, in the returned
  // upload_url.
  db_.with([&](storage::Database::Connection& db) {
    db.prepare(
          "INSERT INTO photo_objects(object_key, campaign_id, station_id, content_type, "
          "file_name, public_token, upload_token_hash, size, status, expires_ms, created_ms) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, NULL, 'presigned', ?, ?)")
        .run({key, campaign_id,
              station_id ? storage::Value{*station_id} : storage::Value{nullptr}, content_type,
              file_name, public_token, crypto::sha256_hex(upload_token),
              now_ms + kUploadLifetimeMs, now_ms});
  });
  (void)filename;  // the stored name is the service's own
  return {{"upload_url", base_url_() + "/storage/v1/upload/" + upload_token},
          {"object_key", key},
          {"public_url", public_url(public_token)},
          {"expires_at", iso_utc(now_ms + kUploadLifetimeMs)}};
}

json PhotoStore::put_presigned(const std::string& token, const std::string& content_type,
                               const std::string& body, int64_t now_ms) {
  struct Target {
    std::string key, content_type, file_name, status;
    int64_t expires_ms;
  };
  // The target is found by hashing the presented token the same way presign did.
  auto target = db_.with([&](storage::Database::Connection& db) -> std::optional<Target> {
    auto row = db.prepare(
        "SELECT object_key, content_type, file_name, status, expires_ms FROM photo_objects "
        "WHERE upload_token_hash = ?");
    row.bind_all({crypto::sha256_hex(token)});
    if (!row.step()) return std::nullopt;
    return Target{row.text_at(0), row.text_at(1), row.text_at(2), row.text_at(3), row.int_at(4)};
  });
  // Checks run in this order: unknown token, expired (at exactly expires_ms as well), wrong
  // content type, empty body, oversized body, and all of them before the claim.
  if (!target) throw ApiError(404, "Bucket not found or upload address unknown.", "not_found");
  if (target->expires_ms <= now_ms) {
    throw ApiError(403, "The upload address has expired.", "expired");
  }
  if (content_type != target->content_type) {
    throw ApiError(400, "Content-Type must be " + target->content_type + ".", "invalid_type");
  }
  if (body.empty()) throw ApiError(400, "The photo is empty.", "empty_body");
  if (static_cast<int64_t>(body.size()) > kMaxPhotoBytes) {
    throw ApiError(413, "The photo is larger than 10 MiB.", "payload_too_large");
  }
  // Claim the target first, so that two racing PUTs store the bytes once.
  const bool claimed = db_.with([&](storage::Database::Connection& db) {
    auto claim = db.prepare(
        "UPDATE photo_objects SET status = 'storing' WHERE object_key = ? AND status = "
        "'presigned'");
    claim.run({target->key});
    auto changed = db.prepare("SELECT changes()");
    changed.step();
    return changed.int_at(0) == 1;
  });
  if (!claimed) throw ApiError(409, "The resource already exists.", "already_exists");
  // If the write fails, the row goes back to 'presigned' so the same upload address can be used
  // again.
  try {
    write_file(root_ / target->file_name, body, "photo-put");
  } catch (...) {
    db_.with([&](storage::Database::Connection& db) {
      db.prepare("UPDATE photo_objects SET status = 'presigned' WHERE object_key = ?")
          .run({target->key});
    });
    throw;
  }
  // Only after the file is durable is the row marked 'stored' with its size, which is what confirm
  // and public_photo require.
  db_.with([&](storage::Database::Connection& db) {
    db.prepare("UPDATE photo_objects SET status = 'stored', size = ? WHERE object_key = ?")
        .run({static_cast<int64_t>(body.size()), target->key});
  });
  return {{"Key", target->key}};
}

json PhotoStore::confirm(const std::string& campaign_id, const std::string& object_key,
                         int64_t now_ms) {
  (void)now_ms;
  // A row from another campaign is not found, so it answers 404 like an unknown key.
  return db_.with([&](storage::Database::Connection& db) -> json {
    auto row = db.prepare(
        "SELECT status, size FROM photo_objects WHERE object_key = ? AND campaign_id = ?");
    row.bind_all({object_key, campaign_id});
    if (!row.step()) throw ApiError(404, "No such upload in this campaign.", "not_found");
    const std::string status = row.text_at(0);
    // 'stored' and 'confirmed' are both accepted, so repeating a confirm returns the same answer;
    // 'presigned' or 'storing' answers 409.
    if (status != "stored" && status != "confirmed") {
      throw ApiError(409, "The photo has not arrived yet.", "not_stored");
    }
    const int64_t size = row.int_at(1);
    db.prepare("UPDATE photo_objects SET status = 'confirmed' WHERE object_key = ?")
        .run({object_key});
    return {{"object_key", object_key}, {"file_size", size}, {"confirmed", true}};
  });
}

json PhotoStore::init_resumable(const std::string& campaign_id, std::optional<int64_t> station_id,
                                const std::string& filename, const std::string& content_type,
                                int64_t total_size, int64_t chunk_size, int64_t now_ms) {
  if (!accepted_photo_type(content_type)) {
    throw ApiError(400, "Only JPEG, PNG or WebP photos can be uploaded.", "invalid_type");
  }
  if (total_size < 1 || total_size > kMaxPhotoBytes) {
    throw ApiError(400, "\"total_size\" must be from 1 byte to 10 MiB.", "invalid_request");
  }
  // Expiring first means abandoned sessions are cleared whenever a new resumable upload starts.
  expire_sessions(now_ms);
  // The requested chunk size is clamped to [kMinChunkBytes, kMaxChunkBytes] and the count rounded
  // up. For example, 2,500,000 bytes in chunks of 1,000,000, if that lies within the bounds, gives
  // 3 chunks.
  const int64_t chunk = std::min(kMaxChunkBytes, std::max(kMinChunkBytes, chunk_size));
  const int64_t chunks = (total_size + chunk - 1) / chunk;
  const std::string id = crypto::random_token(18);
  const std::string key = object_key_for(campaign_id, station_id, content_type);
  const int64_t expires = now_ms + kUploadLifetimeMs;
  db_.with([&](storage::Database::Connection& db) {
    db.prepare(
          "INSERT INTO upload_sessions(id, campaign_id, station_id, filename, content_type, "
          "total_size, chunk_size, total_chunks, object_key, status, expires_ms, created_ms) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'active', ?, ?)")
        .run({id, campaign_id,
              station_id ? storage::Value{*station_id} : storage::Value{nullptr}, filename,
              content_type, total_size, chunk, chunks, key, expires, now_ms});
  });
  return {{"session_id", id},  {"chunk_size", chunk}, {"total_chunks", chunks},
          {"object_key", key}, {"expires_at", iso_utc(expires)}, {"status", "active"}};
}

namespace {

struct SessionRow {
  std::string id, content_type, object_key, status;
  int64_t total_size, chunk_size, total_chunks, expires_ms;
  std::optional<int64_t> station_id;
};

// Both id and campaign must match, so another campaign's session id answers 404.
SessionRow load_session(storage::Database::Connection& db, const std::string& campaign_id,
                        const std::string& session_id) {
  auto row = db.prepare(
      "SELECT id, content_type, object_key, status, total_size, chunk_size, total_chunks, "
      "expires_ms, station_id FROM upload_sessions WHERE id = ? AND campaign_id = ?");
  row.bind_all({session_id, campaign_id});
  if (!row.step()) throw ApiError(404, "No such upload in this campaign.", "not_found");
  SessionRow out{row.text_at(0), row.text_at(1), row.text_at(2), row.text_at(3),
                 row.int_at(4),  row.int_at(5),  row.int_at(6),  row.int_at(7),
                 std::nullopt};
  if (!row.is_null(8)) out.station_id = row.int_at(8);
  return out;
}

// "expired" for an active session past its time, else the stored status.
std::string effective_status(const SessionRow& session, int64_t now_ms) {
  // For example, an 'active' row at or past expires_ms reads "expired", a 'completing' row reads
  // "active", and 'completed' or 'expired' read as stored.
  if (session.status == "active" && session.expires_ms <= now_ms) return "expired";
  return session.status == "completing" ? "active" : session.status;
}

}  // namespace

json PhotoStore::resumable_status(const std::string& campaign_id, const std::string& session_id,
                                  int64_t now_ms) {
  return db_.with([&](storage::Database::Connection& db) -> json {
    SessionRow session = load_session(db, campaign_id, session_id);
    json received = json::array();
    auto chunks = db.prepare("SELECT idx FROM upload_chunks WHERE session_id = ? ORDER BY idx");
    chunks.bind_all({session.id});
    while (chunks.step()) received.push_back(chunks.int_at(0));
    return {{"session_id", session.id},
            {"chunk_size", session.chunk_size},
            {"total_chunks", session.total_chunks},
            {"object_key", session.object_key},
            {"expires_at", iso_utc(session.expires_ms)},
            {"status", effective_status(session, now_ms)},
            {"received_chunks", received}};
  });
}

void PhotoStore::put_chunk(const std::string& campaign_id, const std::string& session_id,
                           const std::string& index_text, const std::string& chunk_type,
                           const std::string& body, int64_t now_ms) {
  SessionRow session = db_.with([&](storage::Database::Connection& db) {
    return load_session(db, campaign_id, session_id);
  });
  // The session is read without a transaction, so a completion that claims it after this check
  // still lets this chunk be written.
  if (effective_status(session, now_ms) != "active") {
    throw ApiError(409, "This upload is no longer active.", "not_active");
  }
  auto index = parse_index(index_text);
  if (!index || *index >= session.total_chunks) {
    throw ApiError(400, "Chunk index out of range.", "invalid_index");
  }
  // An empty chunk type header is accepted; a non-empty one must equal the session's type.
  if (!chunk_type.empty() && chunk_type != session.content_type) {
    throw ApiError(400, "X-Upload-Chunk-Type must be " + session.content_type + ".",
                        "invalid_type");
  }
  // Only the last chunk may be short. For example, with 2,500,000 bytes and chunks of 1,000,000,
  // index 2 must be min(1,000,000, 2,500,000 − 2,000,000) = 500,000 bytes.
  const int64_t expected =
      std::min(session.chunk_size, session.total_size - *index * session.chunk_size);
  if (static_cast<int64_t>(body.size()) != expected) {
    throw ApiError(400,
                        "Chunk " + std::to_string(*index) + " must be " +
                            std::to_string(expected) + " bytes.",
                        "invalid_chunk_size");
  }
  const fs::path dir = chunk_dir(session.id);
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The file is written before its row, so a recorded chunk always has its bytes on disk. INSERT
  // OR REPLACE lets a chunk sent again overwrite the earlier one.
  write_file(dir / std::to_string(*index), body, "photo-chunk");
  db_.with([&](storage::Database::Connection& db) {
    db.prepare("INSERT OR REPLACE INTO upload_chunks(session_id, idx, size) VALUES (?, ?, ?)")
        .run({session.id, *index, static_cast<int64_t>(body.size())});
  });
}

json PhotoStore::complete_resumable(const std::string& campaign_id,
                                    const std::string& session_id, int64_t now_ms) {
  // Claim the session inside one transaction: a second completion, also a
  // racing one, finds it no longer active.
  SessionRow session = db_.with([&](storage::Database::Connection& db) {
    return db.transaction([&] {
      SessionRow found = load_session(db, campaign_id, session_id);
      const std::string status = effective_status(found, now_ms);
      // The raw status is checked before the effective one, so 'completed' or 'completing' answer
      // "already complete" rather than "expired".
      if (found.status == "completed" || found.status == "completing") {
        throw ApiError(409, "This upload is already complete.", "already_completed");
      }
      if (status != "active") throw ApiError(409, "This upload has expired.", "expired");
      auto count = db.prepare(
          "SELECT count(*), coalesce(sum(size), 0) FROM upload_chunks WHERE session_id = ?");
      count.bind_all({found.id});
      count.step();
      // Both the number of chunk rows and their byte total must match the session, so a count that
      // is right but carries stale sizes is still refused.
      if (count.int_at(0) != found.total_chunks) {
        throw ApiError(400,
                            "Missing chunks: " + std::to_string(count.int_at(0)) + " of " +
                                std::to_string(found.total_chunks) + " received.",
                            "incomplete");
      }
      if (count.int_at(1) != found.total_size) {
        throw ApiError(400, "The chunks do not add up to the announced size.",
                            "size_mismatch");
      }
      // The claim to 'completing' commits with the checks, so a racing completion fails the check
      // above.
      db.prepare("UPDATE upload_sessions SET status = 'completing' WHERE id = ?").run({found.id});
      return found;
    });
  });

  const std::string file_name = random_name() + extension_for(session.content_type);
  const std::string public_token = crypto::random_token(32);
  int64_t written = 0;
  try {
    std::string assembled;
    assembled.reserve(static_cast<size_t>(session.total_size));
    // Chunks are read in index order from their own files; a missing file answers 500 and keeps
    // the session resumable.
    for (int64_t i = 0; i < session.total_chunks; ++i) {
      std::ifstream in(chunk_dir(session.id) / std::to_string(i), std::ios::binary);
      if (!in) throw ApiError(500, "A chunk of this upload is missing.", "storage_failed");
      assembled.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (static_cast<int64_t>(assembled.size()) != session.total_size) {
      throw ApiError(400, "The assembled photo does not match the announced size.",
                     "size_mismatch");
    }
    write_file(root_ / file_name, assembled, "photo-complete");
    written = static_cast<int64_t>(assembled.size());
  } catch (...) {
    db_.with([&](storage::Database::Connection& db) {
      db.prepare("UPDATE upload_sessions SET status = 'active' WHERE id = ?").run({session.id});
    });
    throw;
  }
  // The object goes straight to 'confirmed' with no upload token, taking its expiry from the
  // session. Marking the session completed and deleting its chunk rows commit together with it.
  db_.with([&](storage::Database::Connection& db) {
    db.transaction([&] {
      db.prepare(
            "INSERT INTO photo_objects(object_key, campaign_id, station_id, content_type, "
            "file_name, public_token, upload_token_hash, size, status, expires_ms, created_ms) "
            "VALUES (?, ?, ?, ?, ?, ?, NULL, ?, 'confirmed', ?, ?)")
          .run({session.object_key, campaign_id,
                session.station_id ? storage::Value{*session.station_id}
                                   : storage::Value{nullptr},
                session.content_type, file_name, public_token, written, session.expires_ms,
                now_ms});
      db.prepare("UPDATE upload_sessions SET status = 'completed' WHERE id = ?").run({session.id});
      db.prepare("DELETE FROM upload_chunks WHERE session_id = ?").run({session.id});
    });
  });
  // The chunk files are removed only after the commit; an error here is ignored and leaves only a
  // directory behind.
  std::error_code ec;
  fs::remove_all(chunk_dir(session.id), ec);
  return {{"object_key", session.object_key},
          {"public_url", public_url(public_token)},
          {"file_size", written},
          {"content_type", session.content_type},
          {"status", "completed"}};
}

std::optional<PhotoStore::Served> PhotoStore::public_photo(const std::string& token) {
  return db_.with([&](storage::Database::Connection& db) -> std::optional<Served> {
    auto row = db.prepare(
        "SELECT file_name, content_type FROM photo_objects WHERE public_token = ? AND status IN "
        "('stored', 'confirmed')");
    row.bind_all({token});
    // The stored type is checked again, so a row with any other type is not served. An unknown
    // token, or a photo not yet stored, yields nullopt.
    if (!row.step() || !accepted_photo_type(row.text_at(1))) return std::nullopt;
    return Served{root_ / row.text_at(0), row.text_at(1)};
  });
}

}  // namespace tallyvane::storage
