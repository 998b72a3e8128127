// The native commands the page can call, each answered once through a Reply.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tolvane::shell {

// Completes one call of the page. Copyable; the first ok() or fail() wins,
// from any thread (the sink carries it to the page).
class Reply {
 public:
  // ok: JSON text of the result; failed: the message.
  using Sink = std::function<void(bool ok, std::string text)>;
  explicit Reply(Sink sink);
  void ok(const boost::json::value& result = nullptr) const;
  void fail(const std::string& message) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

class Commands {
 public:
  using Handler = std::function<void(const boost::json::object& args, Reply reply)>;

  void add(std::string name, Handler handler);
  // Refuses what the page is not granted, then runs the handler; a handler
  // that throws fails the call with the exception's message.
  void call(const std::string& name, const boost::json::object& args, Reply reply) const;

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace tolvane::shell
