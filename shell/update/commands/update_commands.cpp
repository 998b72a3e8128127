/*
 * Exposes the updater to the page as two commands sharing one UpdateService built from the
 * configured updater. The check command replies with the service's answer or its error message.
 * The install command sends progress events while it runs, then replies once it finishes or fails.
 */
#include "update_commands.h"

#include "../settings.h"
#include "../update_service.h"

namespace tolvane::update {

void register_update_commands(shell::Commands& commands, const shell::Events& events) {
  std::shared_ptr<UpdateService> service = UpdateService::create(configured_updater());
  // Capturing the shared_ptr keeps the service alive as long as either command exists.
  commands.add("updater.check", [service](const boost::json::object&, shell::Reply reply) {
    service->check([reply](const boost::json::value& answer) { reply.ok(answer); },
                   [reply](const std::string& message) { reply.fail(message); });
  });
  commands.add("updater.download_and_install", [service, events](const boost::json::object&, shell::Reply reply) {
    service->download_and_install(
        [events](const boost::json::value& event) { events.emit("tolvane-update-progress", event); },
        [reply](const boost::json::value&) { reply.ok(); },
        [reply](const std::string& message) { reply.fail(message); });
  });
}

}  // namespace tolvane::update
