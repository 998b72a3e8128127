// Serving the built interface from a folder: every client-side route loads
// index.html, nothing outside the folder is ever read, and pages carry the
// application's content-security policy.
#pragma once

#include <string>
#include <string_view>

#include "http/message.h"

namespace tolvane::server::http {

// `text` made safe inside a double-quoted HTML attribute.
std::string html_attribute(std::string_view text);

class StaticFiles {
 public:
  // `head_extra` is inserted before </head> of every HTML page (the
  // publishable key the interface needs when it was built without one).
  explicit StaticFiles(std::string root_dir, std::string head_extra = {});
  // GET and HEAD (the server drops the body of a HEAD reply).
  Response serve(const Request& req) const;

  // The policy sent with every HTML page.
  static std::string_view content_security_policy();
  // Content type for a file name, from its extension.
  static std::string_view content_type_for(std::string_view file_name);

 private:
  std::string root_;
  std::string head_extra_;
};

}  // namespace tolvane::server::http
