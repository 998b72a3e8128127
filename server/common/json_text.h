// JSON text of a value, with numbers as people write them (1234.56, not
// Boost's 1.23456E3): shortest form that reads back to the same double.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <string>
#include <string_view>

namespace tolvane::server {

void append_json(std::string& out, const boost::json::value& v);
void append_json(std::string& out, const boost::json::object& o);
// A JSON string literal of `text` (UTF-8).
void append_json_string(std::string& out, std::string_view text);
std::string to_json(const boost::json::value& v);

}  // namespace tolvane::server
