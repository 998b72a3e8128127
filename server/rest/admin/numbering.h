// The account's numbering settings as the server needs them: counter keys
// of a period, and the counter value inside a formatted number.
#pragma once

#include <boost/json/value.hpp>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::server::rest::admin {

struct NumberingConfig {
  std::string prefix;
  std::string pattern = "{PREFIX}{YY}{#}";
  std::string period = "yearly";
};

// `kind` is "devis", "factures" or "avoirs"; the profile's numbering_config
// overlays the defaults.
NumberingConfig numbering_config(const boost::json::value& profile_numbering, const std::string& kind);
std::string counter_key(const std::string& kind, const std::string& period, const std::tm& date);
// The number the pattern forms for a counter value at a date.
std::string format_number(const NumberingConfig& config, long long value, const std::tm& date);
// The counter value a number was formed from, when it follows the pattern.
// A pattern without exactly one counter matches nothing. One pass over the
// number, whatever the pattern (settings stored before they were checked
// included): no regular expression, no backtracking.
std::optional<long long> counter_value(const NumberingConfig& config, std::string_view numero);

}  // namespace tolvane::server::rest::admin
