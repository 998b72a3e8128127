// Tolerant readers of one field of a JSON object.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace tolvane::engine::model {

// Text of a field; numbers and booleans are written out, null/missing give
// the fallback.
std::string text_field(const boost::json::object& o, std::string_view key, std::string fallback = {});
std::optional<std::string> optional_text_field(const boost::json::object& o, std::string_view key);

// A number from a number or a numeric text (a decimal comma is accepted).
// Missing or null gives `missing`; present but unreadable gives `unreadable`.
double number_field(const boost::json::object& o, std::string_view key, double missing, double unreadable = 0);
std::optional<double> optional_number_field(const boost::json::object& o, std::string_view key);

// true, "true", 1 and "1" read as true.
bool bool_field(const boost::json::object& o, std::string_view key, bool fallback = false);

// The number a text holds, if all of it is one.
std::optional<double> parse_number(std::string_view s);

}  // namespace tolvane::engine::model
