// Events from the shell to the page: a CustomEvent of that name on window,
// its detail the JSON payload.
#pragma once

#include <webkit2/webkit2.h>

#include <boost/json/value.hpp>

#include <string>

namespace tolvane::shell {

class Events {
 public:
  explicit Events(WebKitWebView* view) : view_(view) {}
  // From any thread.
  void emit(const std::string& name, const boost::json::value& payload) const;

 private:
  WebKitWebView* view_;
};

}  // namespace tolvane::shell
