#include "bridge/events.h"

#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>

#include "app/main_thread.h"

namespace tolvane::shell {

void Events::emit(const std::string& name, const boost::json::value& payload) const {
  // Both parts enter the script as JSON literals, never as code.
  std::string script = "window.dispatchEvent(new CustomEvent(" + boost::json::serialize(boost::json::value(name)) +
                       ", { detail: " + boost::json::serialize(payload) + " }));";
  WebKitWebView* view = view_;
  run_on_main([view, script] {
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

}  // namespace tolvane::shell
