// app.*: the program's identity.
#include "app/identity.h"
#include "services/services.h"

namespace tolvane::shell::services {

// Each command ignores its arguments and answers at once with one constant from app/identity.h,
// converted to a JSON value.
void register_app(Commands& commands) {
  commands.add("app.version", [](const boost::json::object&, Reply reply) { reply.ok(kVersion); });
  commands.add("app.name", [](const boost::json::object&, Reply reply) { reply.ok(kProductName); });
  commands.add("app.identifier", [](const boost::json::object&, Reply reply) { reply.ok(kAppId); });
}

}  // namespace tolvane::shell::services
