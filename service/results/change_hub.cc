/*
 * Recomputes and pushes snapshots to streams that follow a campaign's race. A single worker thread
 * started by ChangeHub waits until a campaign is marked changed or a new stream needs its first
 * snapshot, then calls the compute function outside the hub lock and hands each result to every
 * stream targeted for that key. Snapshots are cached per campaign and race for new streams and
 * dropped when their campaign changes. Each Subscription keeps only the latest message and signals
 * an eventfd so a reader can poll for it; closing also signals, so readers should check closed()
 * after waking.
 */
#include "results/change_hub.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace tallyvane::results {

Subscription::Subscription(std::string campaign_id, std::string race_id)
    : campaign_id_(std::move(campaign_id)), race_id_(std::move(race_id)) {
  // Non-blocking, so the read in take() returns at once when nothing was signalled.
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) throw std::runtime_error("eventfd failed");
}

Subscription::~Subscription() { ::close(wake_fd_); }

std::shared_ptr<const std::string> Subscription::take() {
  uint64_t drained = 0;
  // Drained before taking the message: a deliver() racing in after this read signals again, so its
  // message is never left pending without a wake-up.
  [[maybe_unused]] ssize_t ignored = ::read(wake_fd_, &drained, sizeof drained);
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(pending_, nullptr);
}

bool Subscription::closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

void Subscription::deliver(std::shared_ptr<const std::string> message) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces any unread message, so a slow reader skips straight to the newest snapshot.
    pending_ = std::move(message);
  }
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
}

void Subscription::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
}

ChangeHub::ChangeHub(Compute compute) : compute_(std::move(compute)) {
  worker_ = std::thread([this] { run(); });
}

ChangeHub::~ChangeHub() {
  // The worker only returns once stopping_ is set, so joining first would wait forever.
  close_all();
  worker_.join();
}

void ChangeHub::mark_changed(const std::string& campaign_id) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    dirty_.insert(campaign_id);
    // Counts changes per campaign so run() can tell whether one arrived while it was computing.
    ++generation_[campaign_id];
  }
  wake_.notify_one();
}

std::shared_ptr<Subscription> ChangeHub::subscribe(const std::string& campaign_id,
                                                   const std::string& race_id) {
  auto subscription = std::make_shared<Subscription>(campaign_id, race_id);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      subscription->close();
      return subscription;
    }
    const Key key{campaign_id, race_id};
    streams_.emplace(key, subscription);
    // A cached snapshot is still current for its campaign, so the new stream gets it without
    // waking the worker.
    auto cached = cache_.find(key);
    if (cached != cache_.end()) {
      subscription->deliver(cached->second);
      return subscription;
    }
    awaiting_first_.insert(subscription);
  }
  wake_.notify_one();
  return subscription;
}

void ChangeHub::unsubscribe(const std::shared_ptr<Subscription>& subscription) {
  std::lock_guard<std::mutex> lock(mutex_);
  awaiting_first_.erase(subscription);
  // Several streams can share a key; only the entry holding this very subscription is erased.
  auto [first, last] = streams_.equal_range({subscription->campaign_id(), subscription->race_id()});
  for (auto it = first; it != last; ++it) {
    if (it->second == subscription) {
      streams_.erase(it);
      break;
    }
  }
}

size_t ChangeHub::open_streams() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return streams_.size();
}

void ChangeHub::close_all() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (auto& [key, subscription] : streams_) subscription->close();
    streams_.clear();
    awaiting_first_.clear();
  }
  wake_.notify_one();
}

void ChangeHub::run() {
  for (;;) {
    // Which streams get which snapshot in this round.
    std::map<Key, std::vector<std::shared_ptr<Subscription>>> targets;
    std::map<std::string, uint64_t> generations;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !dirty_.empty() || !awaiting_first_.empty(); });
      if (stopping_) return;
      for (const std::string& campaign : dirty_) {
        for (auto it = cache_.begin(); it != cache_.end();) {
          it = it->first.first == campaign ? cache_.erase(it) : std::next(it);
        }
        // Keys order by campaign first, so this walks exactly the streams of that campaign.
        for (auto it = streams_.lower_bound({campaign, {}});
             it != streams_.end() && it->first.first == campaign; ++it) {
          targets[it->first].push_back(it->second);
        }
      }
      for (const auto& subscription : awaiting_first_) {
        auto& list = targets[{subscription->campaign_id(), subscription->race_id()}];
        // The entry is created even when skipped; a dirty campaign's streams, this one included,
        // are already targeted.
        if (!dirty_.count(subscription->campaign_id())) list.push_back(subscription);
      }
      // Remembers each campaign's generation before unlocking, for the cache check after
      // computing.
      for (const auto& [key, list] : targets) generations[key.first] = generation_[key.first];
      dirty_.clear();
      awaiting_first_.clear();
    }

    for (auto& [key, subscriptions] : targets) {
      std::shared_ptr<const std::string> message;
      try {
        // Computed without the lock, so marking and subscribing are not held up by a slow
        // computation.
        message = std::make_shared<const std::string>(compute_(key.first, key.second));
      } catch (...) {
        continue;  // the next change tries again
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        // Keep it for new streams unless the campaign changed meanwhile.
        if (generation_[key.first] == generations[key.first]) cache_[key] = message;
      }
      // Delivered outside the hub lock; each subscription takes its own lock.
      for (const auto& subscription : subscriptions) subscription->deliver(message);
    }
  }
}

}  // namespace tallyvane::results
