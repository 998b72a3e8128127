// Who the program is: names, version and the identifier that names its
// per-user folder.
#pragma once

namespace tolvane::shell {

inline constexpr const char* kProductName = "BRELANE";
inline constexpr const char* kVersion = "0.1.17";
inline constexpr const char* kAppId = "fr.quenzor.brelane";
inline constexpr const char* kDescription = "BRELANE - Logiciel de facturation et gestion BTP";

}  // namespace tolvane::shell
