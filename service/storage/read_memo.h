// Values worked out from the database and kept while it is unchanged: a
// value is made again only when something has been written since it was
// made. Holds a few values; the least recently used one goes first.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "storage/database.h"

namespace tallyvane::storage {

template <typename T>
class ReadMemo {
 public:
  explicit ReadMemo(size_t capacity) : capacity_(capacity) {}

  // The value kept for `key` if nothing has been written since it was made,
  // else `make()`'s, which is kept. `make` may only read the database.
  template <typename Make>
  std::shared_ptr<const T> get(Database::Connection& db, const std::string& key, Make&& make) {
    const Database::Connection::ChangeMark mark = db.change_mark();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key != key) continue;
        if (it->mark == mark) {
          entries_.splice(entries_.begin(), entries_, it);
          return it->value;
        }
        entries_.erase(it);
        break;
      }
    }
    auto value = std::make_shared<const T>(make());
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.remove_if([&](const Entry& entry) { return entry.key == key; });
    entries_.push_front({key, mark, value});
    while (entries_.size() > capacity_) entries_.pop_back();
    return value;
  }

 private:
  struct Entry {
    std::string key;
    Database::Connection::ChangeMark mark;
    std::shared_ptr<const T> value;
  };
  size_t capacity_;
  std::mutex mutex_;
  std::list<Entry> entries_;
};

}  // namespace tallyvane::storage
