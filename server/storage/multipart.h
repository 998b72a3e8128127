// Reading multipart/form-data bodies, the form a browser's FormData (and
// storage-js for Blob and File bodies) sends files in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::server::storage {

struct FormPart {
  std::string name;
  std::optional<std::string> filename;  // set for file fields
  std::string content_type;             // empty when the part gave none
  std::string_view body;                // points into the request body
};

// The boundary of a "multipart/form-data; boundary=..." content type, or
// nothing when the content type is not multipart/form-data.
std::optional<std::string> multipart_boundary(std::string_view content_type);

// The parts of `body`, or nothing when it is not well-formed (missing
// delimiters, headers without their blank line, no closing delimiter).
std::optional<std::vector<FormPart>> parse_multipart(std::string_view body, std::string_view boundary);

}  // namespace tolvane::server::storage
