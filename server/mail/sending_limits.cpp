/*
 * Enforces recipient quotas per account over a rolling hour and a rolling day. limit_refusal only
 * computes: from the times of earlier recipients it decides whether more fit and how long to wait.
 * reserve_sending runs inside one write transaction: it deletes rows older than a day, reads the
 * rest, decides whether the account is new, asks limit_refusal, and on success inserts one row per
 * recipient tagged with the message id. release_sending deletes those rows by message id so the
 * places come back.
 */
#include "mail/sending_limits.h"

#include <algorithm>

#include "common/clock.h"
#include "common/ids.h"

namespace tolvane::server::mail {

namespace json = boost::json;

namespace {

// Window lengths in milliseconds, the unit of sent_ms.
constexpr std::int64_t kHour = 3600LL * 1000;
constexpr std::int64_t kDay = 24 * kHour;
constexpr const char* kTable = "mail_sendings";

// "45 min", "3 h", "23 h 59 min", rounded up to the minute.
std::string duration_text(std::int64_t seconds) {
  // Rounds up to whole minutes, never below one: 61 s gives "2 min", 0 s gives "1 min", 86340 s
  // gives "23 h 59 min".
  std::int64_t minutes = std::max<std::int64_t>(1, (seconds + 59) / 60);
  if (minutes < 60) return std::to_string(minutes) + " min";
  std::string out = std::to_string(minutes / 60) + " h";
  if (minutes % 60) out += " " + std::to_string(minutes % 60) + " min";
  return out;
}

struct Window {
  std::int64_t length_ms;
  int limit;
  const char* per;  // "heure", "jour"
};

}  // namespace

std::optional<LimitRefusal> limit_refusal(std::vector<std::int64_t> sent_ms, std::int64_t now_ms,
                                          const config::Settings& s, bool new_account, std::size_t recipients) {
  const int day = new_account ? s.mail_limit_new_account_day : s.mail_limit_day;
  // A new account's hourly limit never exceeds its daily one: hour 5 and new-account day 3 give 3
  // per hour.
  const int hour = new_account ? std::min(s.mail_limit_hour, day) : s.mail_limit_hour;
  const std::string whose = new_account ? " pour un nouveau compte (moins de 7 jours ou aucune facture émise)" : "";
  std::sort(sent_ms.begin(), sent_ms.end());
  std::optional<LimitRefusal> refusal;
  for (const Window& w : {Window{kHour, hour, "heure"}, Window{kDay, day, "jour"}}) {
    const std::string what = "Limite d'envoi atteinte : " + std::to_string(w.limit) + " destinataires par " + w.per + whose;
    // A message that alone exceeds a window's limit can never fit, so the refusal carries 0 and no
    // wait; the hour is checked first.
    if (recipients > static_cast<std::size_t>(w.limit))
      return LimitRefusal{what + " ; ce message en compte " + std::to_string(recipients) + ", retirez des copies.", 0};
    // Only times strictly after now minus the window length count, so a recipient exactly one
    // window old has already left it.
    auto first = std::upper_bound(sent_ms.begin(), sent_ms.end(), now_ms - w.length_ms);
    std::size_t in_window = static_cast<std::size_t>(sent_ms.end() - first);
    if (in_window + recipients <= static_cast<std::size_t>(w.limit)) continue;
    // Places come back as the oldest sendings of the window leave it.
    std::size_t to_free = in_window + recipients - static_cast<std::size_t>(w.limit);
    // The to_free-th oldest time in the window, plus its length, is when enough places are free.
    // With limit 5, five recipients 10 min ago and 1 more asked: to_free 1, wait 50 min, 3000 s.
    std::int64_t wait_ms = *(first + static_cast<std::ptrdiff_t>(to_free - 1)) + w.length_ms - now_ms;
    std::int64_t wait = std::max<std::int64_t>(1, (wait_ms + 999) / 1000);
    // Both windows must have room, so the longest wait is kept.
    if (!refusal || wait > refusal->retry_after_seconds)
      refusal = LimitRefusal{what + " ; réessayez dans " + duration_text(wait) + ".", wait};
  }
  return refusal;
}

std::optional<LimitRefusal> reserve_sending(store::Store& db, const config::Settings& settings, const std::string& user_id,
                                            const std::string& message_id, std::size_t recipients) {
  std::optional<LimitRefusal> refusal;
  db.write([&](store::Transaction& tx) {
    // Read inside the transaction, so cleanup, counting and inserts all use the same instant.
    const std::int64_t now = now_millis();
    store::Delete old;
    old.table = kTable;
    old.filters = {store::eq("user_id", json::value(user_id)),
                   store::Filter{"sent_ms", store::Op::lt, false, {json::value(now - kDay)}}};
    tx.remove(old);

    store::Select recent;
    recent.table = kTable;
    recent.columns = {"sent_ms"};
    recent.filters = {store::eq("user_id", json::value(user_id))};
    std::vector<std::int64_t> sent;
    for (const auto& row : tx.select(recent)) {
      const json::value& v = row.at("sent_ms");
      // A value that is not an integer reads as 0, far older than any window, so it is not
      // counted.
      sent.push_back(v.is_int64() ? v.get_int64() : v.is_uint64() ? static_cast<std::int64_t>(v.get_uint64()) : 0);
    }

    store::Select young;
    young.table = "auth_users";
    young.columns = {"id"};
    // created_at is compared as ISO text against now minus seven days.
    young.filters = {store::eq("id", json::value(user_id)),
                     store::Filter{"created_at", store::Op::gt, false, {json::value(iso_from_millis(now - kNewAccountMillis))}}};
    young.limit = 1;
    bool new_account = !tx.select(young).empty();
    if (!new_account) {
      store::Select issued;
      issued.table = "factures";
      issued.columns = {"id"};
      // One invoice in any of these statuses makes an account established; invoices with any other
      // status leave it new.
      issued.filters = {store::eq("user_id", json::value(user_id)),
                        store::Filter{"statut", store::Op::in, false,
                                      {json::value("emise"), json::value("envoyee"), json::value("payee"),
                                       json::value("en_retard"), json::value("annulee")}}};
      issued.limit = 1;
      new_account = tx.select(issued).empty();
    }

    refusal = limit_refusal(std::move(sent), now, settings, new_account, recipients);
    // Returning from the transaction body inserts nothing, so a refused message takes no place.
    if (refusal) return;
    store::Insert places;
    places.table = kTable;
    // One row per recipient, so a message with two copies uses three places; all share message_id
    // so release_sending removes them together.
    for (std::size_t i = 0; i < recipients; ++i)
      places.rows.push_back(store::Row{{"id", new_uuid()}, {"user_id", user_id}, {"message_id", message_id}, {"sent_ms", now}});
    tx.insert(places);
  });
  return refusal;
}

void release_sending(store::Store& db, const std::string& message_id) {
  db.write([&](store::Transaction& tx) {
    store::Delete d;
    d.table = kTable;
    // Matches message_id alone, for every user.
    d.filters = {store::eq("message_id", json::value(message_id))};
    tx.remove(d);
  });
}

}  // namespace tolvane::server::mail
