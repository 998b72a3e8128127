// opener.open: web, mail and telephone links, and the file just saved, in
// the user's own applications.
#include <gio/gio.h>

#include "services/link_rule.h"
#include "services/services.h"

namespace tolvane::shell::services {

namespace {

// Hands the URI to the desktop's default application for it; the launch error's message, or a
// fixed text when there is none, fails the call.
void launch(const std::string& uri, const Reply& reply) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "aucune application";
    g_clear_error(&error);
    return reply.fail("Ouverture impossible : " + message);
  }
  reply.ok();
}

}  // namespace

void register_opener(Commands& commands, ServiceContext& ctx) {
  commands.add("opener.open", [&ctx](const boost::json::object& args, Reply reply) {
    // A missing or non-string target fails the call.
    const boost::json::string* target = args.contains("target") ? args.at("target").if_string() : nullptr;
    if (!target) return reply.fail("Lien absent");
    std::string text(*target);
    switch (classify_open_target(text, ctx.saved)) {
      case OpenTarget::link: return launch(text, reply);
      case OpenTarget::saved_file: {
        char* uri = g_filename_to_uri(text.c_str(), nullptr, nullptr);
        if (!uri) return reply.fail("Lien refuse : " + text);
        std::string file_uri(uri);
        g_free(uri);
        return launch(file_uri, reply);
      }
      // A refused target breaks out to the failure below.
      case OpenTarget::refused: break;
    }
    reply.fail("Lien refuse : " + text);
  });
}

}  // namespace tolvane::shell::services
