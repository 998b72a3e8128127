// Pieces shared by minisign key and signature texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::update {

// Standard Base64 to bytes; throws UpdateError naming `what` when malformed.
std::vector<unsigned char> decode_base64(std::string_view text, const char* what);

// Key and signature files travel either as their text or as the Base64 of it
// (the form a manifest or a build setting can hold on one line). Answers the
// text, with surrounding blanks removed.
std::string unwrap_minisign_text(std::string_view text);

// The text's lines without their line ends ("\n" or "\r\n").
std::vector<std::string> split_lines(std::string_view text);

// sodium_init, once per process.
void ensure_sodium();

}  // namespace tolvane::update
