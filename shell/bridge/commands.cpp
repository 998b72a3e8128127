/*
 * Delivers each page call to its named handler and has it answered once. Copies of a Reply share
 * one State, whose done flag is swapped atomically, so only the first ok or fail reaches the sink,
 * from any thread. call answers refusals, unknown names and thrown std::exceptions itself.
 */
#include "bridge/commands.h"

#include <boost/json/serialize.hpp>

#include <atomic>
#include <exception>

#include "bridge/acl.h"

namespace tolvane::shell {

struct Reply::State {
  Sink sink;
  std::atomic<bool> done{false};
};

Reply::Reply(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void Reply::ok(const boost::json::value& result) const {
  if (!state_->done.exchange(true)) state_->sink(true, boost::json::serialize(result));
}

void Reply::fail(const std::string& message) const {
  if (!state_->done.exchange(true)) state_->sink(false, message);
}

// A second add under the same name replaces the first handler.
void Commands::add(std::string name, Handler handler) { handlers_[std::move(name)] = std::move(handler); }

void Commands::call(const std::string& name, const boost::json::object& args, Reply reply) const {
  if (auto refused = bridge::refusal(name)) return reply.fail(*refused);
  auto it = handlers_.find(name);
  if (it == handlers_.end()) return reply.fail("Command " + name + " not found");
  try {
    it->second(args, reply);
  } catch (const std::exception& e) {
    reply.fail(e.what());
  }
}

}  // namespace tolvane::shell
