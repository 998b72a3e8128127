/*
 * Checks the page's command gate: the refusal text for granted, refused and unknown names,
 * Commands dispatching through that gate, and the bridge key's Z85 form and freshness.
 */
#include "bridge/acl.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/commands.h"
#include "bridge/key.h"

namespace tolvane::shell {
namespace {

TEST(AclTest, RefusesWhatIsNotGrantedWithItsOwnMessage) {
  struct Case {
    const char* command;
    const char* refusal;  // null: granted
  } cases[] = {
      {"dialog.save", nullptr},
      {"fs.write_file", nullptr},
      {"opener.open", nullptr},
      {"updater.check", nullptr},
      {"window.inner_size", nullptr},
      {"store.execute", "Command store.execute not allowed by ACL"},
      {"fs.read_file", "Command fs.read_file not allowed by ACL"},
      {"shell.execute", "Command shell.execute not allowed by ACL"},
      {"app.restart", "Command app.restart not found"},
      {"", "Command  not found"},
      {"dialog.save ", "Command dialog.save  not found"},
  };
  // Names are matched exactly, so an empty name and one with a trailing space are unknown, and the
  // message embeds them as they are, which gives two spaces in both cases.
  for (const auto& c : cases) {
    auto refused = bridge::refusal(c.command);
    if (c.refusal) {
      ASSERT_TRUE(refused.has_value()) << c.command;
      EXPECT_EQ(*refused, c.refusal);
    } else {
      EXPECT_FALSE(refused.has_value()) << c.command;
    }
  }
}

struct Outcome {
  int calls = 0;
  bool ok = false;
  std::string text;
};

// The reply records by reference, so each Outcome must outlive the call that answers into it;
// calls counts the answers that got through.
Reply recording(Outcome& out) {
  return Reply([&out](bool ok, std::string text) {
    ++out.calls;
    out.ok = ok;
    out.text = std::move(text);
  });
}

TEST(CommandsTest, RunsOnlyGrantedHandlersAndAnswersOnce) {
  Commands commands;
  int store_runs = 0;
  commands.add("app.version", [](const boost::json::object&, Reply r) {
    r.ok("0.1.17");
    // calls stays at 1 below, so this second answer is dropped.
    r.fail("second answer");
  });
  commands.add("store.execute", [&](const boost::json::object&, Reply r) { ++store_runs, r.ok(); });
  commands.add("dialog.save", [](const boost::json::object&, Reply) { throw std::runtime_error("boite indisponible"); });

  Outcome version, store, save, missing;
  commands.call("app.version", {}, recording(version));
  EXPECT_EQ(version.calls, 1);
  EXPECT_TRUE(version.ok);
  // The ok text is JSON, and parsing it yields the string passed to ok().
  EXPECT_EQ(boost::json::parse(version.text), boost::json::value("0.1.17"));

  commands.call("store.execute", {}, recording(store));
  // The handler is registered yet never runs, because the gate refuses the name first.
  EXPECT_EQ(store_runs, 0);
  EXPECT_FALSE(store.ok);
  EXPECT_EQ(store.text, "Command store.execute not allowed by ACL");

  commands.call("dialog.save", {}, recording(save));
  // An exception thrown by a handler becomes a failed answer carrying its message.
  EXPECT_FALSE(save.ok);
  EXPECT_EQ(save.text, "boite indisponible");

  // Granted but not built in: the page learns it does not exist.
  commands.call("updater.install", {}, recording(missing));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.text, "Command updater.install not found");
}

TEST(BridgeKeyTest, IsTwentyCharactersOfZ85DrawnAfresh) {
  const unsigned char hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  // z85 is checked against a fixed eight-byte vector before any key is drawn.
  EXPECT_EQ(bridge::z85(hello), "HelloWorld");
  std::string a = bridge::new_bridge_key(), b = bridge::new_bridge_key();
  EXPECT_EQ(a.size(), 20u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_of("\"'\\ "), std::string::npos);
}

}  // namespace
}  // namespace tolvane::shell
