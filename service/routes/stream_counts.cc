/*
 * Counts open streams per session, per account and in total, all under one mutex. take reserves a
 * place in all three counts together or in none, and give_back releases one place from each. Map
 * entries are dropped when they reach zero, so the maps hold only keys that have open streams.
 */
#include "routes/stream_counts.h"

namespace tallyvane::routes {

bool StreamCounts::take(const std::string& session_id, const std::string& user_id,
                        const StreamLimits& limits) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t& session = by_session_[session_id];
  size_t& account = by_account_[user_id];
  if (session >= limits.per_session || account >= limits.per_account || total_ >= limits.total) {
    // operator[] above inserted a zero entry for an unseen key, so a refused first stream erases
    // it again rather than leaving an empty entry behind.
    if (session == 0) by_session_.erase(session_id);
    if (account == 0) by_account_.erase(user_id);
    return false;
  }
  ++session;
  ++account;
  ++total_;
  return true;
}

void StreamCounts::give_back(const std::string& session_id, const std::string& user_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto it = by_session_.find(session_id); it != by_session_.end() && --it->second == 0) {
    by_session_.erase(it);
  }
  if (auto it = by_account_.find(user_id); it != by_account_.end() && --it->second == 0) {
    by_account_.erase(it);
  }
  if (total_ > 0) --total_;
}

size_t StreamCounts::open() {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_;
}

}  // namespace tallyvane::routes
