// The worker pool behind httplib's connections. Every open connection holds
// one worker for as long as it lives, and a dashboard stream lives for hours,
// so a fixed pool would let a few hundred open dashboards starve every other
// request. This pool starts small and adds a worker whenever a connection
// arrives while all are busy, up to a generous ceiling; workers above the
// initial number that sit idle for `idle_ms` go again.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tallyvane {

class ElasticTaskQueue final : public httplib::TaskQueue {
 public:
  ElasticTaskQueue(size_t initial_workers, size_t max_workers, int64_t idle_ms = 30000);
  ~ElasticTaskQueue() override;

  void enqueue(std::function<void()> task) override;
  void shutdown() override;

  size_t workers() const;

 private:
  void work();

  // Joins workers that have gone; with the lock held.
  void reap();

  const size_t initial_workers_, max_workers_;
  const int64_t idle_ms_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  std::vector<std::thread> gone_;  // workers that returned, to be joined
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace tallyvane
