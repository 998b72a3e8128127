// Timestamps as the API shows them: ISO-8601, UTC, milliseconds, trailing Z.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::server {

std::int64_t now_millis();
std::int64_t now_seconds();
std::string iso_from_millis(std::int64_t millis);
std::string now_iso();
// Today's calendar date on this machine, "YYYY-MM-DD".
std::string local_date();
// Reads "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS[.fff]]" with "Z", "+HH:MM" or no
// zone (taken as UTC), with 'T' or a space; gives the normalised form.
std::optional<std::string> normalize_timestamp(std::string_view text);
// "YYYY-MM-DD" with a real calendar day.
bool is_calendar_date(std::string_view text);

}  // namespace tolvane::server
