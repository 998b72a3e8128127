// The per-start key every request of the page must carry.
#pragma once

#include <span>
#include <string>

namespace tolvane::shell::bridge {

// 16 bytes from the system's secure generator as 20 characters of Z85.
std::string new_bridge_key();

// Z85 text of bytes whose count is a multiple of 4.
std::string z85(std::span<const unsigned char> bytes);

}  // namespace tolvane::shell::bridge
