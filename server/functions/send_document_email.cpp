/*
 * Handles "send-document-email" requests. Each request runs through one ordered path: body and
 * JSON checks, whether mail is configured, building the message from the fields, a check that the
 * attachment path lies in the caller's folder and the document belongs to the caller, then reading
 * the stored PDF, taking the reply-to from the caller's profile and a final message check. A
 * sending quota is reserved for every recipient before anything is sent, and the reservation is
 * released if sending throws. The resend_log row is written only after the mail server has
 * accepted the message.
 */
#include "functions/send_document_email.h"

#include <boost/json.hpp>

#include "common/clock.h"
#include "common/ids.h"
#include "mail/html_body.h"
#include "mail/message.h"
#include "mail/sender.h"
#include "mail/sending_limits.h"
#include "storage/object_path.h"
#include "storage/stored_files.h"

namespace tolvane::server::functions {

namespace json = boost::json;

namespace {

constexpr std::size_t kMaxBody = 256 * 1024;
constexpr const char* kBucket = "document-email-attachments";

std::string trim(std::string s) {
  auto b = s.find_first_not_of(" \t");
  auto e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The document must be one of the caller's own quotes or invoices.
bool owns_document(store::Store& db, const std::string& user, const std::string& id) {
  // Both tables are queried in one read transaction. A match in either one is enough.
  bool found = false;
  db.read([&](store::Transaction& tx) {
    for (const char* table : {"devis", "factures"}) {
      store::Select q;
      q.table = table;
      q.columns = {"id"};
      q.filters = {store::eq("id", json::value(id)), store::eq("user_id", json::value(user))};
      q.limit = 1;
      if (!tx.select(q).empty()) found = true;
    }
  });
  return found;
}

// A server without mail says so in a form the dialog recognises, so that it
// can offer the user's own mail program instead.
http::Response mail_unavailable(std::string_view message) {
  // The fixed "code" value is what lets the client tell this 503 apart from other errors.
  json::object o{{"error", message}, {"code", "mail_not_configured"}};
  return http::Response::json(503, json::serialize(o));
}

constexpr const char* kMissingAttachment = "Pièce jointe introuvable : le PDF doit être déposé dans votre dossier.";

http::Response send(const Context& ctx, const Call& call) {
  if (call.request.body.size() > kMaxBody) return FunctionsService::error(413, "Requête trop volumineuse.");
  boost::system::error_code ec;
  json::value body = json::parse(call.request.body, ec);
  if (ec || !body.is_object()) return FunctionsService::error(400, "Corps JSON invalide.");
  const json::object& in = body.get_object();
  if (!mail::sending_configured(ctx.settings))
    return mail_unavailable("L'envoi d'e-mails n'est pas configuré sur ce serveur. Contactez l'administrateur (TOLVANE_SMTP_URL).");
  std::string from_address = mail::address_part(ctx.settings.mail_from);
  if (from_address.empty()) {
    // With no sender address, the request can go on only when an outbox is configured.
    if (ctx.settings.mail_outbox.empty())
      return mail_unavailable("Adresse d'expédition non configurée sur ce serveur (TOLVANE_MAIL_FROM).");
    from_address = "noreply@localhost.localdomain";  // outbox only: nothing leaves the machine
  }

  mail::Mail m;
  m.from_address = from_address;
  m.to = trim(store::text_field(in, "to"));
  // A cc that is absent or null means no copies. Anything other than an array of strings is
  // refused with 400, and blank entries are dropped without error.
  if (auto* cc = in.if_contains("cc"); cc && !cc->is_null()) {
    if (!cc->is_array()) return FunctionsService::error(400, "Copies invalides : une liste d'adresses est attendue.");
    for (const auto& c : cc->get_array()) {
      if (!c.is_string()) return FunctionsService::error(400, "Copies invalides : une liste d'adresses est attendue.");
      std::string address = trim(std::string(c.get_string()));
      if (!address.empty()) m.cc.push_back(std::move(address));
    }
  }
  m.subject = store::text_field(in, "subject");
  // Only what the e-mail dialog writes goes out: paragraphs, line breaks, text.
  m.html_body = mail::clean_html_body(store::text_field(in, "body"));
  m.attachment_name = store::text_field(in, "pdfFilename");
  m.from_name = mail::clean_display_name(store::text_field(in, "senderName"));

  std::string user = call.caller.user_id;
  std::string path = store::text_field(in, "pdfStoragePath");
  std::string document_id = store::text_field(in, "documentId");
  // The path must pass the object-name check (an empty problem string means it passes) and sit in
  // the caller's own folder. A failure gets the same "missing attachment" text as a file that is
  // not found.
  if (!storage::object_name_problem(path).empty() || storage::owner_folder(path) != user)
    return FunctionsService::error(400, kMissingAttachment);
  // documentId is optional. When present, it must be a UUID belonging to one of the caller's
  // quotes or invoices, otherwise the answer is 404.
  if (!document_id.empty() && (!is_uuid(document_id) || !owns_document(ctx.store, user, document_id)))
    return FunctionsService::error(404, "Document introuvable.");

  auto pdf = storage::read_stored_file(ctx.settings, kBucket, path);
  if (!pdf) return FunctionsService::error(404, kMissingAttachment);
  m.attachment = std::move(*pdf);

  // Replies reach the business, not the server's own address.
  ctx.store.read([&](store::Transaction& tx) {
    store::Select q;
    q.table = "profils";
    q.columns = {"email"};
    q.filters = {store::eq("id", json::value(user))};
    auto rows = tx.select(q);
    if (!rows.empty() && rows[0].at("email").is_string()) {
      std::string reply = trim(std::string(rows[0].at("email").get_string()));
      // A profile address that is not a plain address is ignored, and the mail then goes out with
      // no reply-to.
      if (mail::is_plain_address(reply)) m.reply_to = reply;
    }
  });
  if (auto problem = mail::mail_problem(m)) return FunctionsService::error(400, *problem);

  std::string message_id = new_uuid() + "@" + m.from_address.substr(m.from_address.find('@') + 1);
  // One unit is counted per recipient: the "to" address plus each copy. Two cc addresses reserve
  // 3.
  if (auto refusal = mail::reserve_sending(ctx.store, ctx.settings, user, message_id, 1 + m.cc.size())) {
    http::Response r = FunctionsService::error(429, refusal->message);
    if (refusal->retry_after_seconds > 0) r.set_header("Retry-After", std::to_string(refusal->retry_after_seconds));
    return r;
  }
  try {
    mail::send_mime(ctx.settings, {m.from_address, m.to, m.cc}, mail::to_mime(m, message_id, mail::rfc5322_date_now()),
                    message_id);
  } catch (const std::exception& e) {
    // Releasing the reservation means a send that failed does not use up the caller's quota.
    mail::release_sending(ctx.store, message_id);
    return FunctionsService::error(502, e.what());
  }

  std::string type = store::text_field(in, "type");
  ctx.store.write([&](store::Transaction& tx) {
    // document_type is cut to its first 20 characters.
    store::Row row{{"user_id", user},        {"document_type", type.substr(0, 20)}, {"to_email", m.to},
                   {"subject", m.subject},   {"statut", "sent"},                   {"provider_message_id", message_id},
                   {"sent_at", now_iso()}};
    row["document_id"] = document_id.empty() ? json::value(nullptr) : json::value(document_id);
    tx.insert(store::Insert{"resend_log", {row}});
  });
  return http::Response::json(200, json::serialize(json::object{{"ok", true}, {"id", message_id}}));
}

}  // namespace

void register_send_document_email(FunctionsService& service, const Context& ctx) {
  // The lambda holds ctx by reference, so ctx must outlive every call made through the service.
  service.add("send-document-email", [&ctx](const Call& call) { return send(ctx, call); });
}

}  // namespace tolvane::server::functions
