/*
 * Delivers a finished MIME message: send_mime writes it to the outbox folder whenever one is set,
 * even if an SMTP URL is also set, and otherwise uploads it over SMTP with libcurl. The outbox
 * path writes a temporary file opened exclusively, then renames it into place. The SMTP path gives
 * libcurl the envelope recipients and streams the message from memory through read_chunk. Each
 * failure becomes a std::runtime_error with a French message.
 */
#include "mail/sender.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace tolvane::server::mail {

namespace fs = std::filesystem;

namespace {

// Cursor for libcurl's read callback; `data` must stay alive until curl_easy_perform returns.
struct Reader {
  const std::string* data;
  std::size_t offset = 0;
};

// Copies at most size*count bytes per call and returns 0 once offset reaches the end, which
// libcurl takes as the end of the upload; a 10-byte message read through a 4-byte buffer yields 4,
// 4, 2, then 0.
size_t read_chunk(char* buffer, size_t size, size_t count, void* user) {
  auto* r = static_cast<Reader*>(user);
  std::size_t n = std::min(size * count, r->data->size() - r->offset);
  std::memcpy(buffer, r->data->data() + r->offset, n);
  r->offset += n;
  return n;
}

void write_outbox(const std::string& folder, const std::string& mime, const std::string& message_id) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::string name;
  for (char c : message_id) name.push_back(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ? c : '_');
  fs::path final_path = fs::path(folder) / (name + ".eml");
  fs::path tmp = final_path;
  tmp += ".tmp";
  // O_EXCL makes the open fail if the temporary file already exists, such as a second write of the
  // same message id, instead of sharing it.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) throw std::runtime_error("Envoi impossible : le dossier d'envoi n'est pas accessible en ecriture.");
  std::size_t done = 0;
  while (done < mime.size()) {
    ssize_t w = ::write(fd, mime.data() + done, mime.size() - done);
    // A failed write removes the partial temporary file before throwing.
    if (w <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      throw std::runtime_error("Envoi impossible : ecriture du message interrompue.");
    }
    done += static_cast<std::size_t>(w);
  }
  ::fsync(fd);
  ::close(fd);
  // The file is renamed only after it is fully written and synced, so the final .eml name never
  // shows a partial message.
  fs::rename(tmp, final_path, ec);
  if (ec) throw std::runtime_error("Envoi impossible : le message n'a pas pu etre depose.");
}

void send_smtp(const std::string& url, const Envelope& envelope, const std::string& mime) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw std::runtime_error("Envoi impossible : client SMTP indisponible.");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> rcpt(nullptr, curl_slist_free_all);
  std::vector<std::string> recipients{envelope.to};
  recipients.insert(recipients.end(), envelope.copies.begin(), envelope.copies.end());
  for (const auto& address : recipients) {
    // curl_slist_append returns the list's head, or null leaving the list as it was.
    curl_slist* head = curl_slist_append(rcpt.get(), ("<" + address + ">").c_str());
    if (!head) throw std::runtime_error("Envoi impossible : mémoire insuffisante.");
    // The old head is now part of the new list, so it is released before reset; resetting without
    // the release would free the list just built.
    rcpt.release();
    rcpt.reset(head);
  }
  Reader reader{&mime};
  std::string from = "<" + envelope.from + ">";
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Encrypt when the server offers it; smtps:// always is.
  curl_easy_setopt(curl.get(), CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  curl_easy_setopt(curl.get(), CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, rcpt.get());
  curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, read_chunk);
  curl_easy_setopt(curl.get(), CURLOPT_READDATA, &reader);
  curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  // Blocks until the server answers or a limit ends the transfer: 15 s to connect, 60 s in all.
  CURLcode rc = curl_easy_perform(curl.get());
  if (rc != CURLE_OK) {
    long code = 0;
    // The response code stays 0 when no SMTP reply came back, and then only the library's reason
    // is given.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &code);
    // The URL may hold credentials: only the library's reason is passed on.
    std::string reason = curl_easy_strerror(rc);
    if (code) reason += " (code " + std::to_string(code) + ")";
    throw std::runtime_error("Le serveur de messagerie a refuse l'envoi : " + reason);
  }
}

}  // namespace

bool sending_configured(const config::Settings& s) { return !s.smtp_url.empty() || !s.mail_outbox.empty(); }

void send_mime(const config::Settings& s, const Envelope& envelope, const std::string& mime, const std::string& message_id) {
  if (!s.mail_outbox.empty()) {
    write_outbox(s.mail_outbox, mime, message_id);
    return;
  }
  if (s.smtp_url.empty())
    throw std::runtime_error("L'envoi d'e-mails n'est pas configure sur ce serveur (TOLVANE_SMTP_URL).");
  send_smtp(s.smtp_url, envelope, mime);
}

}  // namespace tolvane::server::mail
