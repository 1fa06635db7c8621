#include "storage/database.h"

#include <type_traits>

namespace tallyvane::storage {

namespace {

// sqlite3_errmsg reports the latest error on the connection, so this must be called right after
// the failing call, before another call on the same connection replaces the message.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw DatabaseError(what + ": " + sqlite3_errmsg(db));
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  sqlite3_stmt* raw = nullptr;
  // The explicit byte length means the string_view need not be NUL-terminated. Only the first SQL
  // statement in the text is compiled, and the rest is ignored.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
      SQLITE_OK) {
    fail(db, "prepare failed");
  }
  stmt_.reset(raw);
}

Statement& Statement::bind_all(const std::vector<Value>& values) {
  // Resetting and clearing first lets one Statement be bound and run again after earlier rows were
  // stepped, with no stale parameter left from a longer earlier call.
  sqlite3_reset(stmt_.get());
  sqlite3_clear_bindings(stmt_.get());
  // SQLite numbers parameters from 1.
  int index = 1;
  for (const Value& value : values) {
    int rc = std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            return sqlite3_bind_null(stmt_.get(), index);
          } else if constexpr (std::is_same_v<T, int64_t>) {
            return sqlite3_bind_int64(stmt_.get(), index, v);
          } else if constexpr (std::is_same_v<T, double>) {
            return sqlite3_bind_double(stmt_.get(), index, v);
          } else {
            // SQLITE_TRANSIENT makes SQLite copy the text, so the `values` vector may be destroyed
            // before the statement is stepped.
            return sqlite3_bind_text(stmt_.get(), index, v.data(), static_cast<int>(v.size()),
                                     SQLITE_TRANSIENT);
          }
        },
        value);
    // A failing bind throws, for example when more values are given than the SQL has parameters.
    if (rc != SQLITE_OK) fail(db_, "bind failed");
    ++index;
  }
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other result code throws, including SQLITE_BUSY once the busy timeout has run out and
  // constraint violations such as a duplicate primary key.
  fail(db_, "step failed");
}

// Steps until done and discards any rows, so it also works for statements that return rows nobody
// needs.
void Statement::run(const std::vector<Value>& values) {
  bind_all(values);
  while (step()) {
  }
}

// This and the readers below refer to the current row, so they are meaningful only after step()
// returned true.
bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL;
}

// SQLite converts NULL to 0 here, so callers that must tell NULL from 0 check is_null first, as
// load_session does for station_id.
int64_t Statement::int_at(int column) const { return sqlite3_column_int64(stmt_.get(), column); }

double Statement::real_at(int column) const { return sqlite3_column_double(stmt_.get(), column); }

std::string Statement::text_at(int column) const {
  const auto* text = sqlite3_column_text(stmt_.get(), column);
  // A NULL column yields an empty string; optional_text_at is the reader that keeps NULL apart
  // from "".
  if (text == nullptr) return {};
  // The length comes from sqlite3_column_bytes, so embedded NUL bytes survive. It is read after
  // sqlite3_column_text so that it measures the text form.
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), column)));
}

std::optional<std::string> Statement::optional_text_at(int column) const {
  if (is_null(column)) return std::nullopt;
  return text_at(column);
}

Database::Database(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  int rc =
      sqlite3_open_v2(file.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // The handle is stored before rc is checked because sqlite3_open_v2 can return a handle even on
  // failure. The unique_ptr then closes it when the exception below leaves the constructor.
  db_.reset(raw);
  if (rc != SQLITE_OK) {
    throw DatabaseError("cannot open " + file.string() + ": " +
                        (raw ? sqlite3_errmsg(raw) : "out of memory"));
  }
  // Another connection holding the write lock is waited on for up to 5000 ms before a statement
  // fails with SQLITE_BUSY.
  sqlite3_busy_timeout(raw, 5000);
  // WAL lets readers go on while a writer commits. foreign_keys is set on every open because
  // SQLite leaves foreign key enforcement off per connection by default.
  Connection(raw).exec_script(
      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
}

Database::Connection::ChangeMark Database::Connection::change_mark() {
  // Rows written here, triggers included; data_version moves when another
  // connection commits.
  auto version = prepare("PRAGMA data_version");
  version.step();
  return {sqlite3_total_changes64(db_), version.int_at(0)};
}

// sqlite3_exec runs every semicolon-separated statement in the text. The error text it allocates
// is copied and freed with sqlite3_free before the throw, so nothing leaks.
void Database::Connection::exec_script(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw DatabaseError("SQL failed: " + text);
  }
}

}  // namespace tallyvane::storage
