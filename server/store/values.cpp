/*
 * Converts JSON input to a column's canonical form, the way SQL casts its input, and reports
 * failures as DbError with SQLSTATE codes: 22P02 for bad syntax, 22003 for out of range, 22007 for
 * dates and timestamps. coerce switches on the column kind; helpers parse numbers written as text
 * and turn integral doubles into integers. Null passes through for every kind.
 */
#include "store/values.h"

#include <boost/json/serialize.hpp>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/clock.h"
#include "common/ids.h"
#include "store/error.h"

namespace tolvane::server::store {

namespace json = boost::json;

namespace {

[[noreturn]] void invalid(const char* type, const json::value& in) {
  std::string shown = in.is_string() ? std::string(in.get_string()) : json::serialize(in);
  // The shown value is cut to 60 characters plus "..." so one long input cannot bloat the message.
  if (shown.size() > 60) shown = shown.substr(0, 60) + "...";
  throw DbError("22P02", std::string("invalid input syntax for type ") + type + ": \"" + shown + "\"");
}

// Same message shape as invalid(), but with code 22003.
[[noreturn]] void out_of_range(const json::value& in) {
  std::string shown = in.is_string() ? std::string(in.get_string()) : json::serialize(in);
  if (shown.size() > 60) shown = shown.substr(0, 60) + "...";
  throw DbError("22003", "value \"" + shown + "\" is out of range");
}

std::string as_text(const json::value& in) {
  if (in.is_string()) return std::string(in.get_string());
  return json::serialize(in);
}

json::value number_from_text(const std::string& t, bool integer_only, const json::value& in) {
  // Empty text is refused first: strtoll on "" returns 0 with end already at the terminator, so it
  // would otherwise read as 0.
  if (t.empty()) invalid(integer_only ? "integer" : "numeric", in);
  char* end = nullptr;
  errno = 0;
  if (integer_only) {
    long long v = std::strtoll(t.c_str(), &end, 10);
    // The whole text must be consumed, so "12abc" fails. Leading spaces are skipped by strtoll, so
    // " 12" gives 12, but trailing ones fail.
    if (*end != '\0') invalid("integer", in);
    // Syntax is checked before range, so "99999999999999999999" gives 22003 and not 22P02.
    if (errno == ERANGE) out_of_range(in);
    return json::value(static_cast<std::int64_t>(v));
  }
  double v = std::strtod(t.c_str(), &end);
  // For numeric, overflow, underflow and "inf" or "nan" all end up as 22P02, not 22003.
  if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) invalid("numeric", in);
  return json::value(v);
}

// Integral doubles are kept as integers so that 20 reads back as 20.
json::value tidy_number(double v) {
  // The bound 9e15 lies below 2^53, so the cast is exact: 20.0 becomes 20, while 12.5 stays a
  // double.
  if (std::floor(v) == v && std::fabs(v) < 9.0e15) return json::value(static_cast<std::int64_t>(v));
  return json::value(v);
}

}  // namespace

json::value coerce(const Table& table, const Column& column, const json::value& in) {
  if (in.is_null()) return nullptr;
  switch (column.kind) {
    case ColumnKind::json:
      return in;
    case ColumnKind::text:
      // Scalars are written as text: the number 12 becomes "12", and true becomes "true".
      if (in.is_object() || in.is_array()) invalid("text", in);
      return json::value(as_text(in));
    case ColumnKind::uuid: {
      if (!in.is_string() || !is_uuid(in.get_string())) invalid("uuid", in);
      std::string t(in.get_string());
      // UUIDs are lowercased, so one written in capitals is stored and compared like the lowercase
      // form.
      for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return json::value(t);
    }
    case ColumnKind::date: {
      if (!in.is_string()) invalid("date", in);
      std::string t(in.get_string());
      if (is_calendar_date(t)) return json::value(t);
      // A timestamp given for a date keeps its day, as a cast would.
      if (t.size() > 10 && is_calendar_date(t.substr(0, 10)) && normalize_timestamp(t)) return json::value(t.substr(0, 10));
      throw DbError("22007", "invalid input syntax for type date: \"" + t + "\"");
    }
    case ColumnKind::timestamp: {
      if (!in.is_string()) invalid("timestamp with time zone", in);
      auto n = normalize_timestamp(in.get_string());
      if (!n) throw DbError("22007", "invalid input syntax for type timestamp with time zone: \"" + std::string(in.get_string()) + "\"");
      return json::value(*n);
    }
    case ColumnKind::integer:
      if (in.is_int64()) return in;
      if (in.is_uint64()) {
        if (in.get_uint64() > static_cast<std::uint64_t>(INT64_MAX)) out_of_range(in);
        return json::value(static_cast<std::int64_t>(in.get_uint64()));
      }
      if (in.is_double() && std::floor(in.get_double()) == in.get_double()) {
        // Integer literals within 64 bits parse as integers; a real past 2^53
        // no longer says which integer it meant.
        double d = in.get_double();
        // The negated comparison also refuses NaN.
        if (!(std::fabs(d) <= 9007199254740992.0)) out_of_range(in);
        return json::value(static_cast<std::int64_t>(d));
      }
      if (in.is_string()) return number_from_text(std::string(in.get_string()), true, in);
      // invalid() never returns, so control cannot fall through into the number case.
      invalid("integer", in);
    case ColumnKind::number:
      if (in.is_int64()) return in;
      // A uint64 becomes a double, which can round values beyond 2^53.
      if (in.is_uint64()) return json::value(static_cast<double>(in.get_uint64()));
      // A literal beyond a double's range parses as infinity: no amount.
      if (in.is_double() && !std::isfinite(in.get_double())) out_of_range(in);
      if (in.is_double()) return tidy_number(in.get_double());
      if (in.is_string()) {
        json::value v = number_from_text(std::string(in.get_string()), false, in);
        // "12.50" gives 12.5, and "20" gives the integer 20.
        return tidy_number(v.get_double());
      }
      invalid("numeric", in);
    case ColumnKind::boolean:
      if (in.is_bool()) return in;
      if (in.is_string()) {
        std::string t(in.get_string());
        // Only these exact spellings are accepted; "TRUE" or "yes" fall through to invalid().
        if (t == "true" || t == "t" || t == "1") return json::value(true);
        if (t == "false" || t == "f" || t == "0") return json::value(false);
      }
      invalid("boolean", in);
  }
  (void)table;
  // Reached only for a kind outside the enum.
  return in;
}

}  // namespace tolvane::server::store
