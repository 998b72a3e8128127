// Object names inside a bucket ("{user id}/logo-1.png"): checked before they
// ever reach the file system, so that a name can only mean one file below
// its bucket's folder.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::server::storage {

// Empty when `name` is acceptable, else the reason, in French, for the reply.
std::string object_name_problem(std::string_view name);

// The first segment of a checked name: the folder of its owner.
std::string_view owner_folder(std::string_view name);

}  // namespace tolvane::server::storage
