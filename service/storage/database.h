// Thin RAII layer over one SQLite connection. Every statement is prepared and
// takes its values through bound parameters; callers never build SQL from input.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace tallyvane::storage {

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value bound to a statement parameter: SQL NULL, integer, real or text.
using Value = std::variant<std::nullptr_t, int64_t, double, std::string>;

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&&) noexcept = default;

  // Binds parameters 1..n in order; resets any earlier execution first.
  Statement& bind_all(const std::vector<Value>& values);

  // Advances to the next row; false when the statement is done.
  bool step();
  // Runs a statement that returns no rows.
  void run(const std::vector<Value>& values = {});

  bool is_null(int column) const;
  int64_t int_at(int column) const;
  double real_at(int column) const;
  std::string text_at(int column) const;
  std::optional<std::string> optional_text_at(int column) const;

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
  };
  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

// One open database file. All access goes through `with`, which holds the
// connection's lock for the duration of the callback, so request threads
// never interleave inside a read or a transaction.
class Database {
 public:
  explicit Database(const std::filesystem::path& file);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  class Connection {
   public:
    explicit Connection(sqlite3* db) : db_(db) {}
    Statement prepare(std::string_view sql) { return Statement(db_, sql); }
    // Executes fixed SQL text (schema, pragmas); never pass outside input here.
    void exec_script(const char* sql);

    // Moves on whenever anything is written to the database, through this
    // connection or another one, so what was worked out from it before may be
    // reused while the mark stays the same.
    struct ChangeMark {
      int64_t own_changes = 0;
      int64_t other_commits = 0;
      bool operator==(const ChangeMark&) const = default;
    };
    ChangeMark change_mark();

    // Runs `body` inside BEGIN IMMEDIATE ... COMMIT, rolling back on exception.
    template <typename F>
    auto transaction(F&& body) {
      exec_script("BEGIN IMMEDIATE");
      try {
        if constexpr (std::is_void_v<decltype(body())>) {
          body();
          exec_script("COMMIT");
        } else {
          auto result = body();
          exec_script("COMMIT");
          return result;
        }
      } catch (...) {
        exec_script("ROLLBACK");
        throw;
      }
    }

   private:
    sqlite3* db_;
  };

  template <typename F>
  auto with(F&& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    Connection connection(db_.get());
    return body(connection);
  }

 private:
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::mutex mutex_;
  std::unique_ptr<sqlite3, Closer> db_;
};

}  // namespace tallyvane::storage
