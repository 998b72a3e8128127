#include "rest/api_error.h"

#include <boost/json.hpp>

#include "common/utf8_text.h"

namespace tolvane::server::rest {

namespace json = boost::json;

int status_of(const store::DbError& e) {
  const std::string& c = e.code;
  if (c == "23505" || c == "23503") return 409;
  if (c == "42501") return 403;
  if (c == "42P01" || c == "PGRST205" || c == "PGRST202") return 404;
  if (c == "PGRST116") return 406;
  if (c == "40001") return 503;
  if (c == "53100") return 507;
  if (c == "XX000" || c == "58000") return 500;
  return 400;  // 22P02, 22007, 23502, 23514, 42703, 42P10, PGRST1xx, PGRST204
}

http::Response error_response(int status, const std::string& code, const std::string& message,
                              const std::string& details, const std::string& hint) {
  // Messages may quote a name taken from the path, whatever its bytes.
  json::object o{{"code", code}, {"message", valid_utf8_text(message)}};
  o["details"] = details.empty() ? json::value(nullptr) : json::value(valid_utf8_text(details));
  o["hint"] = hint.empty() ? json::value(nullptr) : json::value(valid_utf8_text(hint));
  return http::Response::json(status, json::serialize(o));
}

http::Response error_response(const ApiError& e) { return error_response(e.status, e.code, e.what(), e.details, e.hint); }

http::Response error_response(const store::DbError& e) {
  http::Response r = error_response(status_of(e), e.code, e.what(), e.details, e.hint);
  // Writers waited their turn too long: the same request succeeds later.
  if (e.code == "40001") r.set_header("Retry-After", "2");
  return r;
}

}  // namespace tolvane::server::rest
