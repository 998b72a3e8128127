/*
 * Writes Boost.JSON values as compact JSON text. Strings go through one escaping routine, and
 * numbers go through std::to_chars, so doubles take their shortest round-trip form and non-finite
 * ones become null. Arrays and objects recurse through append_json, and members are written in the
 * object's own order with no spaces.
 */
#include "common/json_text.h"

#include <boost/json.hpp>

#include <charconv>
#include <cmath>

namespace tolvane::server {

namespace json = boost::json;

namespace {

void append_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  // Unescaped characters are copied as whole runs instead of one by one.
  std::size_t run = 0;  // start of the current run of characters kept as they are
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    // Bytes from 0x20 up are copied unchanged except quote and backslash, including UTF-8
    // sequences and 0x7f.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

}  // namespace

void append_json(std::string& out, const json::value& v) {
  char buf[64];
  switch (v.kind()) {
    case json::kind::null: out += "null"; break;
    case json::kind::bool_: out += v.get_bool() ? "true" : "false"; break;
    case json::kind::int64: {
      auto r = std::to_chars(buf, buf + sizeof buf, v.get_int64());
      out.append(buf, r.ptr);
      break;
    }
    case json::kind::uint64: {
      auto r = std::to_chars(buf, buf + sizeof buf, v.get_uint64());
      out.append(buf, r.ptr);
      break;
    }
    case json::kind::double_: {
      double d = v.get_double();
      if (!std::isfinite(d)) {
        out += "null";  // JSON has no infinity
        break;
      }
      // For a double, to_chars with no format gives the shortest text that reads back to the same
      // value. For example, 1234.56 stays 1234.56, and 1e21 becomes "1e+21".
      auto r = std::to_chars(buf, buf + sizeof buf, d);
      out.append(buf, r.ptr);
      break;
    }
    case json::kind::string: append_string(out, std::string_view(v.get_string().data(), v.get_string().size())); break;
    case json::kind::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : v.get_array()) {
        if (!first) out.push_back(',');
        first = false;
        append_json(out, item);
      }
      out.push_back(']');
      break;
    }
    // An object value goes through the object overload, so both paths write the same text.
    case json::kind::object: append_json(out, v.get_object()); break;
  }
}

void append_json(std::string& out, const json::object& o) {
  out.push_back('{');
  bool first = true;
  for (const auto& [key, item] : o) {
    if (!first) out.push_back(',');
    first = false;
    append_string(out, std::string_view(key.data(), key.size()));
    out.push_back(':');
    append_json(out, item);
  }
  out.push_back('}');
}

void append_json_string(std::string& out, std::string_view text) { append_string(out, text); }

std::string to_json(const json::value& v) {
  std::string out;
  append_json(out, v);
  return out;
}

}  // namespace tolvane::server
