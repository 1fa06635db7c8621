// Campaign changed -> every open dashboard stream of that campaign receives a
// new snapshot. Write paths call mark_changed (also inside a transaction: the
// snapshot is computed by the hub's own thread, which waits for the database
// lock and so reads the committed data). Streams subscribe per campaign and
// race; one snapshot is computed per campaign and race and shared by all of
// its streams.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace tallyvane::results {

class ChangeHub;

// One open stream's mailbox. Only the newest undelivered message is kept, so
// a slow reader gets the latest snapshot, never a backlog. `wake_fd` becomes
// readable whenever a message arrives or the hub closes.
class Subscription {
 public:
  Subscription(std::string campaign_id, std::string race_id);
  ~Subscription();
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  const std::string& campaign_id() const { return campaign_id_; }
  const std::string& race_id() const { return race_id_; }
  int wake_fd() const { return wake_fd_; }

  // Takes the pending message, if any, and clears the wake-up signal.
  std::shared_ptr<const std::string> take();
  bool closed() const;

 private:
  friend class ChangeHub;
  void deliver(std::shared_ptr<const std::string> message);
  void close();

  std::string campaign_id_, race_id_;
  int wake_fd_ = -1;
  mutable std::mutex mutex_;
  std::shared_ptr<const std::string> pending_;
  bool closed_ = false;
};

class ChangeHub {
 public:
  // Computes the message streams of (campaign, race) receive; it may throw,
  // and then those streams get nothing for that change.
  using Compute = std::function<std::string(const std::string& campaign_id,
                                            const std::string& race_id)>;

  explicit ChangeHub(Compute compute);
  ~ChangeHub();
  ChangeHub(const ChangeHub&) = delete;
  ChangeHub& operator=(const ChangeHub&) = delete;

  // Cheap and safe from any thread.
  void mark_changed(const std::string& campaign_id);

  // Opens a stream; its first message (the current snapshot) follows at once.
  std::shared_ptr<Subscription> subscribe(const std::string& campaign_id,
                                          const std::string& race_id);
  void unsubscribe(const std::shared_ptr<Subscription>& subscription);

  size_t open_streams() const;
  // Closes every open stream and refuses new ones (service shutdown).
  void close_all();

 private:
  using Key = std::pair<std::string, std::string>;
  void run();

  Compute compute_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::set<std::string> dirty_;
  std::set<std::shared_ptr<Subscription>> awaiting_first_;
  std::multimap<Key, std::shared_ptr<Subscription>> streams_;
  // The last message per key, valid until the campaign changes again.
  std::map<Key, std::shared_ptr<const std::string>> cache_;
  std::map<std::string, uint64_t> generation_;
  std::thread worker_;
};

}  // namespace tallyvane::results
