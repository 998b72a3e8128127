#include "functions/send_document_email.h"

#include <boost/json.hpp>

#include <filesystem>

#include "common/clock.h"
#include "common/ids.h"
#include "mail/message.h"
#include "mail/sender.h"
#include "storage/file_store.h"
#include "storage/object_path.h"

namespace tolvane::server::functions {

namespace json = boost::json;

namespace {

constexpr std::size_t kMaxBody = 256 * 1024;
constexpr const char* kBucket = "document-email-attachments";

std::string text(const json::object& o, const char* key) {
  auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

std::string trim(std::string s) {
  auto b = s.find_first_not_of(" \t");
  auto e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The document must be one of the caller's own quotes or invoices.
bool owns_document(store::Store& db, const std::string& user, const std::string& id) {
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

http::Response send(const Context& ctx, const Call& call) {
  if (call.request.body.size() > kMaxBody) return FunctionsService::error(413, "Requete trop volumineuse.");
  boost::system::error_code ec;
  json::value body = json::parse(call.request.body, ec);
  if (ec || !body.is_object()) return FunctionsService::error(400, "Corps JSON invalide.");
  const json::object& in = body.get_object();
  if (!mail::sending_configured(ctx.settings))
    return FunctionsService::error(503, "L'envoi d'e-mails n'est pas configure sur ce serveur. Contactez l'administrateur (TOLVANE_SMTP_URL).");

  std::string user = call.caller.user_id;
  std::string path = store::text_field(in, "pdfStoragePath");
  std::string document_id = store::text_field(in, "documentId");
  if (!storage::object_name_problem(path).empty() || storage::owner_folder(path) != user)
    return FunctionsService::error(400, "Piece jointe introuvable : le PDF doit etre depose dans votre dossier.");
  if (!document_id.empty() && (!is_uuid(document_id) || !owns_document(ctx.store, user, document_id)))
    return FunctionsService::error(404, "Document introuvable.");

  storage::FileStore files(std::filesystem::path(ctx.settings.data_dir) / "storage");
  auto pdf = files.read(kBucket, path);
  if (!pdf) return FunctionsService::error(404, "Piece jointe introuvable : le PDF doit etre depose dans votre dossier.");

  mail::Mail m;
  m.to = trim(store::text_field(in, "to"));
  m.subject = store::text_field(in, "subject");
  m.html_body = store::text_field(in, "body");
  m.attachment_name = store::text_field(in, "pdfFilename");
  m.attachment = std::move(*pdf);
  m.from_name = store::text_field(in, "senderName");
  m.from_address = mail::address_part(ctx.settings.mail_from);
  if (m.from_address.empty()) {
    if (ctx.settings.mail_outbox.empty())
      return FunctionsService::error(503, "Adresse d'expedition non configuree sur ce serveur (TOLVANE_MAIL_FROM).");
    m.from_address = "noreply@localhost.localdomain";  // outbox only: nothing leaves the machine
  }
  // Replies reach the business, not the server's own address.
  ctx.store.read([&](store::Transaction& tx) {
    store::Select q;
    q.table = "profils";
    q.columns = {"email"};
    q.filters = {store::eq("id", json::value(user))};
    auto rows = tx.select(q);
    if (!rows.empty() && rows[0].at("email").is_string()) {
      std::string reply = trim(std::string(rows[0].at("email").get_string()));
      if (mail::is_plain_address(reply)) m.reply_to = reply;
    }
  });
  if (auto problem = mail::mail_problem(m)) return FunctionsService::error(400, *problem);

  std::string message_id = new_uuid() + "@" + m.from_address.substr(m.from_address.find('@') + 1);
  try {
    mail::send_mime(ctx.settings, {m.from_address, m.to}, mail::to_mime(m, message_id, mail::rfc5322_date_now()), message_id);
  } catch (const std::exception& e) {
    return FunctionsService::error(502, e.what());
  }

  std::string type = store::text_field(in, "type");
  ctx.store.write([&](store::Transaction& tx) {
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
  service.add("send-document-email", [&ctx](const Call& call) { return send(ctx, call); });
}

}  // namespace tolvane::server::functions
