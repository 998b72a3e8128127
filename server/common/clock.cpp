/*
 * Gives the current time in milliseconds, seconds or ISO text, checks calendar dates, and
 * normalises timestamp text to the one UTC form built by iso_from_millis. normalize_timestamp
 * checks the date with is_calendar_date, parses the time and offset by hand, turns the civil date
 * into epoch seconds with days_from_civil, and formats the result back through iso_from_millis.
 */
#include "common/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tolvane::server {

namespace {

// Reads exactly n ASCII digits at pos, with no sign or spaces, and fails if the text is too short.
// out is changed only on success.
bool digits(std::string_view t, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > t.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
  }
  out = v;
  return true;
}

bool valid_day(int y, int m, int d) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  // For example, 2024 and 2000 are leap years, but 2026 and 1900 are not, so 2026-02-29 is
  // refused.
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int max = days[m - 1] + (m == 2 && leap ? 1 : 0);
  return d <= max;
}

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
std::int64_t days_from_civil(int y, int m, int d) {
  // Years start in March here, so a leap day falls at the end of a year. For 1970-01-01, y becomes
  // 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::int64_t now_millis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t now_seconds() { return now_millis() / 1000; }

std::string iso_from_millis(std::int64_t millis) {
  std::time_t secs = static_cast<std::time_t>(millis / 1000);
  int ms = static_cast<int>(millis % 1000);
  // Division truncates toward zero, so negative times are shifted back. For -1 ms, secs becomes -1
  // and ms 999, giving 1969-12-31T23:59:59.999Z.
  if (ms < 0) {
    ms += 1000;
    secs -= 1;
  }
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  return buf;
}

std::string now_iso() { return iso_from_millis(now_millis()); }

bool is_calendar_date(std::string_view t) {
  int y = 0, m = 0, d = 0;
  return t.size() == 10 && digits(t, 0, 4, y) && t[4] == '-' && digits(t, 5, 2, m) && t[7] == '-' &&
         digits(t, 8, 2, d) && valid_day(y, m, d);
}

std::optional<std::string> normalize_timestamp(std::string_view t) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  if (t.size() < 10 || !is_calendar_date(t.substr(0, 10))) return std::nullopt;
  // These reads cannot fail, since is_calendar_date has already checked the same positions.
  digits(t, 0, 4, y);
  digits(t, 5, 2, mo);
  digits(t, 8, 2, d);
  std::size_t p = 10;
  if (p < t.size() && (t[p] == 'T' || t[p] == ' ')) {
    // Hours and minutes are required after 'T' or a space, while seconds and fraction are
    // optional.
    if (!digits(t, p + 1, 2, h) || p + 3 >= t.size() || t[p + 3] != ':' || !digits(t, p + 4, 2, mi)) return std::nullopt;
    p += 6;
    if (p < t.size() && t[p] == ':') {
      if (!digits(t, p + 1, 2, s)) return std::nullopt;
      p += 3;
      if (p < t.size() && t[p] == '.') {
        ++p;
        int scale = 100;
        std::size_t start = p;
        // The first three fraction digits give milliseconds, with scale 100, 10, 1, and later
        // digits add 0. So ".5" gives 500 and ".123456" gives 123.
        while (p < t.size() && t[p] >= '0' && t[p] <= '9') {
          ms += (t[p] - '0') * scale;
          scale /= 10;
          ++p;
        }
        if (p == start) return std::nullopt;
      }
    }
  }
  // A seconds value of 60 is accepted. It is then added like any other second and rolls into the
  // next minute.
  if (h > 23 || mi > 59 || s > 60) return std::nullopt;
  int offset_minutes = 0;
  if (p < t.size()) {
    if (t[p] == 'Z' || t[p] == 'z') {
      ++p;
    } else if (t[p] == '+' || t[p] == '-') {
      int oh, om = 0;
      if (!digits(t, p + 1, 2, oh)) return std::nullopt;
      std::size_t q = p + 3;
      if (q < t.size() && t[q] == ':') ++q;
      if (q < t.size()) {
        if (!digits(t, q, 2, om)) return std::nullopt;
        q += 2;
      }
      // The offset may be written +HH, +HHMM or +HH:MM. For -0530 it is -330 minutes, which is
      // then added to reach UTC.
      offset_minutes = (oh * 60 + om) * (t[p] == '-' ? -1 : 1);
      p = q;
    }
  }
  // Anything left after the zone, such as "Zjunk", refuses the whole text.
  if (p != t.size()) return std::nullopt;
  // Subtracting the offset gives UTC. For example, 10:20:30 at +01:00 becomes 09:20:30.
  std::int64_t secs = days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offset_minutes * 60;
  return iso_from_millis(secs * 1000 + ms);
}

// Unlike the rest of the file, this uses the machine's local time zone, so near midnight it can
// differ from the UTC date.
std::string local_date() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

}  // namespace tolvane::server
