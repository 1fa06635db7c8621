/*
 * Converts between millisecond UTC timestamps and ISO 8601 text, and gives calendar dates in
 * Nairobi time. read_digits and expect advance a shared cursor only on success, so parse_iso
 * chains them and rejects at the first mismatch. format_date supplies the date part for both
 * formatters.
 */
#include "core/timefmt.h"

#include <chrono>
#include <cstdio>

namespace tallyvane {

namespace {

using namespace std::chrono;

// A fixed UTC+3 offset, added before flooring to whole days.
constexpr int64_t kNairobiOffsetMs = 3 * 3600 * 1000;

// Reads exactly count ASCII digits. It returns false on short text or any non-digit, leaving pos
// and out untouched.
bool read_digits(std::string_view text, size_t& pos, size_t count, int& out) {
  if (pos + count > text.size()) return false;
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  out = value;
  return true;
}

bool expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

std::string format_date(sys_days day) {
  year_month_day ymd{day};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

}  // namespace

std::string iso_utc(int64_t ms) {
  sys_time<milliseconds> tp{milliseconds{ms}};
  auto day = floor<days>(tp);
  // Flooring rather than truncating keeps times before 1970 on the earlier day with a positive
  // time of day.
  hh_mm_ss<milliseconds> tod{tp - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%sT%02d:%02d:%02d.%03dZ", format_date(day).c_str(),
                static_cast<int>(tod.hours().count()), static_cast<int>(tod.minutes().count()),
                static_cast<int>(tod.seconds().count()),
                static_cast<int>(tod.subseconds().count()));
  return buf;
}

std::optional<int64_t> parse_iso(std::string_view text) {
  size_t pos = 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!read_digits(text, pos, 4, y) || !expect(text, pos, '-') || !read_digits(text, pos, 2, mo) ||
      !expect(text, pos, '-') || !read_digits(text, pos, 2, d) || !expect(text, pos, 'T') ||
      !read_digits(text, pos, 2, h) || !expect(text, pos, ':') || !read_digits(text, pos, 2, mi) ||
      !expect(text, pos, ':') || !read_digits(text, pos, 2, s)) {
    return std::nullopt;
  }
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // ymd.ok rejects impossible dates such as February 30, and seconds above 59 (leap seconds) are
  // refused too.
  if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  int64_t frac_ms = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    size_t digits = 0;
    // Digits weigh 100, 10 and 1 ms, then 0. So ".5" adds 500, and ".123456" adds 123 with the
    // later digits ignored.
    int64_t scale = 100;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      frac_ms += (text[pos] - '0') * scale;
      scale /= 10;
      ++pos;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
  }
  int64_t offset_ms = 0;
  if (pos < text.size() && text[pos] == 'Z') {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int oh, om;
    if (!read_digits(text, pos, 2, oh) || !expect(text, pos, ':') ||
        !read_digits(text, pos, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    // The offset is subtracted below, so 03:00+03:00 on a given day is midnight UTC of that day.
    offset_ms = sign * (oh * 3600 + om * 60) * int64_t{1000};
  } else {
    return std::nullopt;
  }
  // Any text left after the offset makes the whole string invalid.
  if (pos != text.size()) return std::nullopt;
  int64_t day_ms = sys_days{ymd}.time_since_epoch().count() * int64_t{86400000};
  return day_ms + ((h * 60 + mi) * 60 + s) * int64_t{1000} + frac_ms - offset_ms;
}

std::string nairobi_date_plus_days(int64_t ms, int days_ahead) {
  sys_time<milliseconds> local{milliseconds{ms + kNairobiOffsetMs}};
  return format_date(floor<days>(local) + days{days_ahead});
}

}  // namespace tallyvane
