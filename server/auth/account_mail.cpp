/*
 * Builds the account e-mails (confirmation links, a reauthentication code, change notices) as
 * HTML, renders each one as a MIME message and hands it to one background thread that sends them
 * in order. send, send_code and send_notice all pass through queue. queue checks the message,
 * renders it with a fresh message id and date, and appends it under mutex_ while fewer than
 * kMaxWaiting are waiting. work takes messages off under the same mutex and sends them outside it,
 * so a caller never waits on the mail server. The destructor sets stopping_, wakes the worker and
 * joins it once the queue has drained.
 */
#include "auth/account_mail.h"

#include <cstdio>
#include <exception>

#include "auth/redirects.h"
#include "common/ids.h"
#include "mail/message.h"
#include "mail/sender.h"

namespace tolvane::server::auth {

namespace {

// Replaces the four characters that could close a double-quoted attribute or open a tag. A link or
// address placed in href or in body text therefore cannot add markup. Single quotes are left as
// they are; every attribute built in this file uses double quotes.
std::string html_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out.push_back(c);
  }
  return out;
}

// The four pieces of a link e-mail: subject line, paragraph above the button, button label and
// closing paragraph.
struct Texts {
  const char* subject;
  const char* intro;
  const char* button;
  const char* outro;
};

Texts texts_of(LinkKind kind) {
  switch (kind) {
    case LinkKind::signup:
      return {"Confirmez votre adresse e-mail - BRELANE",
              "Bienvenue sur BRELANE ! Pour activer votre compte, confirmez votre adresse e-mail.",
              "Confirmer mon adresse e-mail",
              "Si vous n'avez pas créé de compte BRELANE, ignorez simplement ce message."};
    case LinkKind::recovery:
      return {"Réinitialisation de votre mot de passe - BRELANE",
              "Vous avez demandé à réinitialiser le mot de passe de votre compte BRELANE.",
              "Choisir un nouveau mot de passe",
              "Si vous n'êtes pas à l'origine de cette demande, ignorez ce message : votre mot de passe reste inchangé."};
    case LinkKind::email_change:
      return {"Confirmez votre nouvelle adresse e-mail - BRELANE",
              "Vous avez demandé à utiliser cette adresse pour votre compte BRELANE.",
              "Confirmer la nouvelle adresse",
              "Si vous n'êtes pas à l'origine de cette demande, ignorez ce message : l'adresse du compte reste inchangée."};
    case LinkKind::email_change_current:
      return {"Confirmez le changement d'adresse e-mail - BRELANE",
              "Une autre adresse e-mail a été demandée pour votre compte BRELANE. Le changement n'aura lieu que s'il "
              "est confirmé depuis cette adresse-ci et depuis la nouvelle.",
              "Confirmer le changement d'adresse",
              "Si vous n'êtes pas à l'origine de cette demande, n'ouvrez pas ce lien : l'adresse du compte reste "
              "inchangée. Changez votre mot de passe, car quelqu'un a pu utiliser votre session."};
  }
  // Only a value outside the four enumerators, such as a cast integer, reaches this line; it gets
  // the sign-up texts.
  return texts_of(LinkKind::signup);
}

std::string sender_address(const config::Settings& s) {
  std::string configured = mail::address_part(s.mail_from);
  if (mail::is_plain_address(configured)) return configured;
  std::string origin = s.public_origin();
  // An origin without "://" is taken whole as the host.
  std::string host = origin.substr(origin.find("://") == std::string::npos ? 0 : origin.find("://") + 3);
  host = host.substr(0, host.find(':'));
  std::string fallback = "ne-pas-repondre@" + host;
  return mail::is_plain_address(fallback) ? fallback : "ne-pas-repondre@localhost.localdomain";
}

}  // namespace

// Both address-change kinds map to "email_change", because verify opens the new-address token and
// the current-address token under that one type.
const char* link_type(LinkKind kind) {
  switch (kind) {
    case LinkKind::signup: return "signup";
    case LinkKind::recovery: return "recovery";
    case LinkKind::email_change:
    case LinkKind::email_change_current: return "email_change";
  }
  return "signup";
}

std::string verify_link(const config::Settings& settings, LinkKind kind, const std::string& token,
                        const std::string& redirect_to) {
  // The token and the redirect target are both form-encoded. redirect_to is first passed through
  // redirect_target with the settings before it goes into the link.
  return settings.public_origin() + "/auth/v1/verify?token=" + form_encode(token) + "&type=" + link_type(kind) +
         "&redirect_to=" + form_encode(redirect_target(redirect_to, settings));
}

// settings_ is a reference, so the Settings must outlive the mailer. When sending is not
// configured no thread is started, and queue refuses every message because enabled() is false.
AccountMailer::AccountMailer(const config::Settings& settings) : settings_(settings) {
  if (enabled()) thread_ = std::thread([this] { work(); });
}

AccountMailer::~AccountMailer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // stopping_ is set under the mutex so the worker's wait predicate sees it. The worker still
    // drains what was accepted, so this destructor waits until each pending message has been
    // tried.
    stopping_ = true;
  }
  ready_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// Read from the referenced settings on every call rather than cached.
bool AccountMailer::enabled() const { return mail::sending_configured(settings_); }

bool AccountMailer::send(LinkKind kind, const std::string& to, const std::string& link) {
  const Texts t = texts_of(kind);
  // Escaped once and used twice: as the button's href and as visible text to copy by hand.
  const std::string href = html_escape(link);
  return queue(to, t.subject,
               "<p>Bonjour,</p><p>" + std::string(t.intro) + "</p><p><a href=\"" + href + "\">" + t.button +
                   "</a></p><p>Ce lien est valable une heure et ne peut servir qu'une fois. Si le bouton ne s'ouvre "
                   "pas, copiez cette adresse dans votre navigateur :<br>" + href + "</p><p>" + t.outro +
                   "</p><p>L'équipe BRELANE</p>");
}

bool AccountMailer::send_code(const std::string& to, const std::string& code) {
  return queue(to, "Votre code de confirmation - BRELANE",
               "<p>Bonjour,</p><p>Pour changer le mot de passe de votre compte BRELANE, saisissez ce code :</p>"
               "<p style=\"font-size:24px;font-weight:bold;letter-spacing:4px\">" + html_escape(code) +
                   "</p><p>Il est valable dix minutes et ne peut servir qu'une fois.</p><p>Si vous n'êtes pas à "
                   "l'origine de cette demande, ne communiquez ce code à personne : quelqu'un a peut-être accès à "
                   "votre session. Déconnectez-vous de tous vos appareils et changez votre mot de passe.</p>"
                   "<p>L'équipe BRELANE</p>");
}

// Any notice other than password_changed gets the address-change text, with detail (the new
// address) escaped into the body.
bool AccountMailer::send_notice(Notice notice, const std::string& to, const std::string& detail) {
  if (notice == Notice::password_changed)
    return queue(to, "Votre mot de passe a été modifié - BRELANE",
                 "<p>Bonjour,</p><p>Le mot de passe de votre compte BRELANE vient d'être modifié. Vos autres "
                 "sessions ont été fermées.</p><p>Si vous n'êtes pas à l'origine de ce changement, utilisez « Mot de "
                 "passe oublié » sur l'écran de connexion, ou contactez l'administrateur du service.</p>"
                 "<p>L'équipe BRELANE</p>");
  return queue(to, "L'adresse e-mail de votre compte a été modifiée - BRELANE",
               "<p>Bonjour,</p><p>L'adresse e-mail de votre compte BRELANE est désormais " + html_escape(detail) +
                   ". Cette adresse-ci ne permet plus de vous connecter.</p><p>Si vous n'êtes pas à l'origine de "
                   "ce changement, contactez sans attendre l'administrateur du service.</p><p>L'équipe BRELANE</p>");
}

// Returns false when sending is off, when mail_problem rejects the message, or when the mailer is
// stopping or already holds kMaxWaiting (500) messages. true means accepted, not delivered. The
// MIME text is built here, on the caller's thread, so the worker only sends.
bool AccountMailer::queue(const std::string& to, const std::string& subject, const std::string& html_body) {
  if (!enabled()) return false;
  mail::Mail m;
  m.from_name = "BRELANE";
  m.from_address = sender_address(settings_);
  m.to = to;
  m.subject = subject;
  m.html_body = html_body;
  if (mail::mail_problem(m)) return false;
  Pending p;
  p.to = to;
  p.message_id = random_hex(16) + "@tolvane";
  p.mime = mail::to_mime(m, p.message_id, mail::rfc5322_date_now());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || queue_.size() >= kMaxWaiting) return false;
    queue_.push_back(std::move(p));
  }
  // Notified after the lock is released, so the woken worker does not block on it.
  ready_.notify_one();
  return true;
}

void AccountMailer::work() {
  for (;;) {
    Pending p;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The predicate also guards against spurious wake-ups.
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // What was accepted is still sent before stopping.
      if (queue_.empty()) return;
      p = std::move(queue_.front());
      queue_.pop_front();
    }
    // Caught per message, so one failed send does not end the thread; the message is dropped, not
    // retried.
    try {
      mail::send_mime(settings_, {sender_address(settings_), p.to}, p.mime, p.message_id);
    } catch (const std::exception& e) {
      // The link is in the message: only the reason is logged.
      std::fprintf(stderr, "tolvane-server: message de compte non envoye : %s\n", e.what());
    }
  }
}

}  // namespace tolvane::server::auth
