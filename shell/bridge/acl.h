// Which native commands the page may call. Everything not granted here is
// refused before any service sees it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::shell::bridge {

enum class Access { granted, refused, unknown };

Access access_of(std::string_view command);

// The refusal the page receives, or nothing when the command is granted.
std::optional<std::string> refusal(std::string_view command);

}  // namespace tolvane::shell::bridge
