/*
 * Tests the quotas in two layers: limit_refusal against hand-built lists of times around a fixed
 * kNow, and reserve_sending with release_sending against a temporary store holding real user and
 * invoice rows. The first layer checks the waits and messages; the second checks which accounts
 * count as new and that places are taken, refused and given back.
 */
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/ids.h"
#include "mail/sending_limits.h"
#include "testing/temp_store.h"

namespace tolvane::server::mail {
namespace {

namespace json = boost::json;

// One minute in milliseconds, the unit of the sending times.
constexpr std::int64_t kMin = 60 * 1000;
constexpr std::int64_t kNow = 1'800'000'000'000;

config::Settings limits(int hour, int day, int new_day) {
  config::Settings s;
  s.mail_limit_hour = hour;
  s.mail_limit_day = day;
  s.mail_limit_new_account_day = new_day;
  return s;
}

// `n` sendings, `ago` minutes before now.
std::vector<std::int64_t> at(std::size_t n, std::int64_t ago) { return std::vector<std::int64_t>(n, kNow - ago * kMin); }

// Joins two groups of times so a case can mix sendings of different ages.
std::vector<std::int64_t> operator+(std::vector<std::int64_t> a, const std::vector<std::int64_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Limits are 5 per hour and 12 per day, 3 per day when new. "day counts the oldest first": the
// oldest six are 20 h old and leave the day after 4 h. "the longer wait is said": the hour is full
// for 30 min, the day for 4 h, and 4 h is given. "hour never above its day": the hour limit is 3,
// so the wait is 59 min for the hour against 23 h 59 min for the day.
TEST(MailSendingLimits, CountsRecipientsInRollingHoursAndDays) {
  const config::Settings s = limits(5, 12, 3);
  struct Case {
    const char* what;
    std::vector<std::int64_t> sent;
    bool new_account;
    std::size_t recipients;
    std::int64_t retry;  // -1: allowed; 0: never as asked
    const char* says;
  } cases[] = {
      {"first mail", {}, false, 1, -1, ""},
      {"hour full", at(5, 10), false, 1, 50 * 60, "5 destinataires par heure ; réessayez dans 50 min."},
      {"hour has room for one copy less", at(3, 10), false, 3, 50 * 60, "par heure"},
      {"older than an hour no longer counts there", at(5, 61), false, 1, -1, ""},
      {"day full", at(12, 23 * 60 + 1), false, 1, 59 * 60, "12 destinataires par jour ; réessayez dans 59 min."},
      {"day counts the oldest first", at(6, 20 * 60) + at(6, 2 * 60), false, 1, 4 * 3600, "réessayez dans 4 h."},
      {"the longer wait is said", at(6, 20 * 60) + at(5, 30) + at(1, 61), false, 1, 4 * 3600, "par jour"},
      {"a day ago is forgotten", at(100, 24 * 60 + 1), false, 1, -1, ""},
      {"new account: its own day", at(3, 23 * 60 + 30), true, 1, 30 * 60, "3 destinataires par jour pour un nouveau compte"},
      {"new account: hour never above its day", at(3, 1), true, 1, 23 * 3600 + 59 * 60, "réessayez dans 23 h 59 min."},
      {"more recipients than any hour allows", {}, false, 6, 0, "ce message en compte 6, retirez des copies."},
  };
  for (const auto& c : cases) {
    auto r = limit_refusal(c.sent, kNow, s, c.new_account, c.recipients);
    // A retry of -1 marks a case that must be allowed.
    if (c.retry < 0) {
      EXPECT_FALSE(r) << c.what << ": " << (r ? r->message : "");
      continue;
    }
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->retry_after_seconds, c.retry) << c.what;
    EXPECT_NE(r->message.find("Limite d'envoi atteinte : "), std::string::npos) << r->message;
    EXPECT_NE(r->message.find(c.says), std::string::npos) << c.what << ": " << r->message;
  }
}

class MailReservation : public ::testing::Test {
 protected:
  // The account's age comes only from created_at, which reserve_sending compares with seven days.
  void add_user(const std::string& id, std::int64_t created_ms) {
    t_.store().write([&](store::Transaction& tx) {
      tx.insert(store::Insert{"auth_users",
                              {store::Row{{"id", id},
                                          {"email", id + "@example.com"},
                                          {"created_at", iso_from_millis(created_ms)},
                                          {"updated_at", iso_from_millis(created_ms)}}}});
    });
  }
  // A single invoice with status "emise" is enough to make an account established.
  void issue_invoice(const std::string& user) {
    t_.store().write([&](store::Transaction& tx) {
      tx.insert(store::Insert{"factures",
                              {store::Row{{"id", new_uuid()}, {"user_id", user}, {"numero", "F-1"}, {"statut", "emise"},
                                          {"created_at", now_iso()}, {"updated_at", now_iso()}}}});
    });
  }
  // Counts the reserved places, the rows of mail_sendings for this user.
  std::int64_t places(const std::string& user) {
    std::int64_t n = 0;
    t_.store().read([&](store::Transaction& tx) { n = tx.count("mail_sendings", {store::eq("user_id", json::value(user))}); });
    return n;
  }
  testing::TempStore t_;
};

TEST_F(MailReservation, TakesPlacesUntilTheLimitThenGivesBackWhatWasNotSent) {
  // With a new-account day of 4, the young account reaches its limit long before the hourly 50.
  const config::Settings s = limits(50, 200, 4);
  const std::string young = new_uuid(), old = new_uuid(), old_without_invoice = new_uuid();
  add_user(young, now_millis());
  add_user(old, now_millis() - 30LL * 24 * 3600 * 1000);
  add_user(old_without_invoice, now_millis() - 30LL * 24 * 3600 * 1000);
  issue_invoice(old);

  // 3 places taken; 2 more would make 5, above 4, so m2 is refused and takes none; m3 fills the
  // fourth place, m4 is refused, and releasing m3 brings the count back to 3 so m5 fits.
  EXPECT_FALSE(reserve_sending(t_.store(), s, young, "m1", 3));
  auto refused = reserve_sending(t_.store(), s, young, "m2", 2);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->message.find("nouveau compte"), std::string::npos);
  EXPECT_EQ(places(young), 3);
  EXPECT_FALSE(reserve_sending(t_.store(), s, young, "m3", 1));
  EXPECT_TRUE(reserve_sending(t_.store(), s, young, "m4", 1));
  release_sending(t_.store(), "m3");
  EXPECT_EQ(places(young), 3);
  EXPECT_FALSE(reserve_sending(t_.store(), s, young, "m5", 1));

  // An established account has the ordinary limits; one without an invoice does not.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(reserve_sending(t_.store(), s, old, "o" + std::to_string(i), 1));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(reserve_sending(t_.store(), s, old_without_invoice, "w" + std::to_string(i), 1));
  EXPECT_TRUE(reserve_sending(t_.store(), s, old_without_invoice, "w4", 1));
  EXPECT_EQ(places(old), 5);
}

}  // namespace
}  // namespace tolvane::server::mail
