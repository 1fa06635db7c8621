/*
 * Reads and writes the session record as a flat JSON object of four members. parse_stored_session
 * streams the text through nlohmann's SAX parser with a SessionReader, which fills the
 * StoredSession member by member and stops on the first wrong type, duplicate or nested value. A
 * TrackingIterator shares a cursor with the reader, so each error can end with a line and column.
 * stored_session_from_json reuses that path on a dumped value, and to_stored_form writes the fixed
 * canonical text.
 */
#include "stored_session.h"

#include <array>
#include <cstddef>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

namespace tallyvane {
namespace {

using json = nlohmann::json;

// The order fixes each member's index: seen_ is indexed by it, scalar stores indexes 0, 1 and 3 as
// strings, and finish reports missing members in this order.
constexpr std::array<std::string_view, 4> kMembers = {"access_token", "refresh_token", "expires_at",
                                                      "session_id"};
constexpr std::size_t kExpiresAt = 2;

// A forward iterator over the text that publishes how far the JSON reader has
// read, so that errors found while reading can name a line and column.
class TrackingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator() = default;
  TrackingIterator(const char* at, const char** cursor) : at_(at), cursor_(cursor) {}
  reference operator*() const { return *at_; }
  // Publishes the new position after every step, so the cursor always points just past the last
  // character taken.
  TrackingIterator& operator++() {
    ++at_;
    if (cursor_ != nullptr) *cursor_ = at_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator before = *this;
    ++*this;
    return before;
  }
  // Equality looks only at the position, so the end iterator, which has no cursor, still compares
  // equal.
  bool operator==(const TrackingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_ = nullptr;
  const char** cursor_ = nullptr;
};

// What a member's value turned out to be, in words for error messages.
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::string:
      // Strings are shown quoted and escaped, with invalid UTF-8 replaced rather than throwing.
      return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::object:
      return "an object";
    case json::value_t::array:
      return "an array";
    // Binary and discarded values fall here.
    default:
      return "a value of another kind";
  }
}

// Collects the four members from reader events; values nested below the
// top-level object are skipped.
class SessionReader final : public nlohmann::json_sax<json> {
 public:
  SessionReader(std::string_view text, const char** cursor) : text_(text), cursor_(cursor) {}

  bool null() override { return scalar(json(nullptr)); }
  bool boolean(bool v) override { return scalar(json(v)); }
  // The reader has taken one character past a number when it reports it.
  bool number_integer(number_integer_t v) override { return number(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return number(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return number(json(v)); }
  bool string(string_t& v) override { return scalar(json(v)); }
  bool binary(binary_t&) override { return scalar(json(nullptr)); }

  bool start_object(std::size_t) override {
    // The first object is the session itself: depth 0 is outside it, and 1 is among its members.
    if (depth_ == 0) {
      ++depth_;
      return true;
    }
    if (!nested_start("an object")) return false;
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0) return fail("invalid type: an array, expected a session object");
    if (!nested_start("an array")) return false;
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    // Unknown member names leave current_ empty, so their values, nested or not, are skipped.
    if (depth_ == 1) current_ = member_index(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    std::string message = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag; keep the
    // description with its line and column.
    if (const auto close = message.find("] ");
        message.starts_with("[json.") && close != std::string::npos) {
      message.erase(0, close + 2);
    }
    error_ = message;
    return false;
  }

  std::optional<std::string> error() const { return error_; }

  Outcome<StoredSession> finish() {
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
      if (!seen_[i]) {
        // With several members absent, the first in kMembers order is named; for "{}" that is
        // access_token.
        return Outcome<StoredSession>::failure("missing field `" + std::string(kMembers[i]) + "`" +
                                               at());
      }
    }
    return session_;
  }

 private:
  static std::optional<std::size_t> member_index(std::string_view name) {
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
      if (kMembers[i] == name) return i;
    }
    return std::nullopt;
  }

  bool nested_start(const char* what) {
    // A container directly under a known member is a type error; deeper containers, or ones under
    // unknown names, pass through unchecked.
    if (depth_ == 1 && current_) {
      return fail("invalid type: " + std::string(what) + ", expected " + expected(*current_) +
                  " for `" + std::string(kMembers[*current_]) + "`");
    }
    return true;
  }

  static std::string expected(std::size_t index) {
    return index == kExpiresAt ? "a signed 64-bit integer" : "a string";
  }

  bool number(const json& value) {
    // Because the lexer has already taken the character after the number, at() steps back one. An
    // error on 1.5 in {"expires_at":1.5} therefore points at column 17, the 5, rather than the
    // closing brace.
    lookahead_ = 1;
    const bool accepted = scalar(value);
    lookahead_ = 0;
    return accepted;
  }

  bool scalar(const json& value) {
    if (depth_ == 0)
      return fail("invalid type: " + describe(value) + ", expected a session object");
    // Only a direct value of a known member is checked; current_ is cleared after it so the next
    // value needs a new key.
    if (depth_ != 1 || !current_) return true;
    const std::size_t index = *current_;
    current_.reset();
    if (seen_[index]) return fail("duplicate field `" + std::string(kMembers[index]) + "`");
    seen_[index] = true;
    if (index == kExpiresAt) {
      // The parser reports non-negative integers as unsigned, so 9223372036854775808 passes
      // is_number_integer. It must be caught here as out of range before the integer check.
      if (value.is_number_integer() && value.is_number_unsigned() &&
          value.get<std::uint64_t>() >
              static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return fail("invalid value: integer `" + value.dump() +
                    "` is out of range for a signed 64-bit integer");
      }
      if (!value.is_number_integer()) {
        return fail("invalid type: " + describe(value) +
                    ", expected a signed 64-bit integer for `expires_at`");
      }
      session_.expires_at = value.get<std::int64_t>();
      return true;
    }
    if (!value.is_string()) {
      return fail("invalid type: " + describe(value) + ", expected a string for `" +
                  std::string(kMembers[index]) + "`");
    }
    std::string text = value.get<std::string>();
    if (index == 0) session_.access_token = std::move(text);
    if (index == 1) session_.refresh_token = std::move(text);
    if (index == 3) session_.session_id = std::move(text);
    return true;
  }

  bool fail(std::string message) {
    error_ = std::move(message) + at();
    return false;
  }

  // Line and column of the last character the reader has taken.
  std::string at() const {
    // Characters taken so far, minus the one-character lookahead after a number; 0 when nothing
    // has been read.
    std::size_t read = cursor_ && *cursor_ ? static_cast<std::size_t>(*cursor_ - text_.data()) : 0;
    read = read >= lookahead_ ? read - lookahead_ : 0;
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < read && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
  }

  std::string_view text_;
  const char** cursor_;
  int depth_ = 0;
  std::size_t lookahead_ = 0;
  std::optional<std::size_t> current_;
  std::array<bool, 4> seen_{};
  StoredSession session_;
  std::optional<std::string> error_;
};

}  // namespace

Outcome<StoredSession> parse_stored_session(std::string_view json_text) {
  const char* cursor = json_text.data();
  SessionReader reader(json_text, &cursor);
  TrackingIterator first(json_text.data(), &cursor);
  // The end iterator is never advanced, so it needs no cursor.
  TrackingIterator last(json_text.data() + json_text.size(), nullptr);
  const bool read = json::sax_parse(first, last, &reader);
  // A false return without a recorded error still fails, with a generic text.
  if (!read || reader.error()) {
    return Outcome<StoredSession>::failure(
        reader.error().value_or("the session could not be read"));
  }
  return reader.finish();
}

Outcome<StoredSession> stored_session_from_json(const nlohmann::json& value) {
  return parse_stored_session(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::string to_stored_form(const StoredSession& session) {
  const auto text = [](const std::string& s) {
    return json(s).dump(-1, ' ', false, json::error_handler_t::replace);
  };
  // Members are written in a fixed order with no spaces, so the same session always yields the
  // same text; expires_at is written as a plain integer.
  return "{\"access_token\":" + text(session.access_token) +
         ",\"refresh_token\":" + text(session.refresh_token) +
         ",\"expires_at\":" + std::to_string(session.expires_at) +
         ",\"session_id\":" + text(session.session_id) + "}";
}

}  // namespace tallyvane
