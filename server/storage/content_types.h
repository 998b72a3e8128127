// Content types of stored objects: what is kept, what is guessed when the
// client sent none, and which types a browser would run as a document.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::server::storage {

// "Image/PNG; charset=x" -> "image/png".
std::string media_type(std::string_view content_type);

// The type to store for an upload. A declared type is kept when it is a
// well-formed "type/subtype[; params]" of printable ASCII (it is sent back as
// a header). When none was declared, or only application/octet-stream (what a
// browser puts on a Blob without a type), it is recognised from the first
// bytes, then from the name's extension.
std::string stored_content_type(std::string_view declared, std::string_view bytes, std::string_view name);

// Types a browser would run as a document when the file is opened directly.
bool is_active_type(std::string_view media);

}  // namespace tolvane::server::storage
