/*
 * Checks the mail writer from three sides: mail_problem must refuse every field change that could
 * start a new header or slip in another recipient; to_mime must encode non-ASCII headers and the
 * attachment name, base64 the attachment and keep each line within 998 bytes; and
 * clean_display_name must turn sender names into plain text. Each case starts from sample(), whose
 * sender name, subject and attachment name hold non-ASCII text and quotes, so the encoded forms
 * are always exercised.
 */
#include <gtest/gtest.h>

#include "mail/message.h"

namespace tolvane::server::mail {
namespace {

// A mail that mail_problem accepts as it stands, as the first case below requires; tests change
// one field at a time from it.
Mail sample() {
  Mail m;
  m.from_name = "Bâtiments \"Martin\"";
  m.from_address = "factures@example.com";
  m.to = "client@example.com";
  m.subject = "Facture F261 - Bâtiments Martin";
  m.html_body = "<p>Bonjour,</p>";
  m.attachment_name = "Facture n°1.pdf";
  m.attachment = "%PDF-1.4";
  return m;
}

// Three copies (kMaxCopies) pass and a fourth is refused; a comma or a CRLF inside a single copy
// is refused like the same text in `to`.
TEST(MailMessage, RefusesWhatWouldBreakOutOfAHeader) {
  struct Case {
    void (*change)(Mail&);
    bool refused;
  } cases[] = {
      {[](Mail&) {}, false},
      {[](Mail& m) { m.to = "a@b.fr\r\nBcc: x@y.fr"; }, true},
      {[](Mail& m) { m.to = "a@b.fr, x@y.fr"; }, true},
      {[](Mail& m) { m.to = "Nom <a@b.fr>"; }, true},
      {[](Mail& m) { m.to = "sans-arobase"; }, true},
      {[](Mail& m) { m.subject = "Objet\nBcc: x@y.fr"; }, true},
      {[](Mail& m) { m.from_name = "Nom\r\nX: y"; }, true},
      {[](Mail& m) { m.attachment_name = "a.pdf\r\nX: y"; }, true},
      {[](Mail& m) { m.reply_to = "pas une adresse"; }, true},
      {[](Mail& m) { m.cc = {"a@b.fr", "c@d.fr", "e@f.fr"}; }, false},
      {[](Mail& m) { m.cc = {"a@b.fr", "c@d.fr", "e@f.fr", "g@h.fr"}; }, true},
      {[](Mail& m) { m.cc = {"a@b.fr, x@y.fr"}; }, true},
      {[](Mail& m) { m.cc = {"a@b.fr\r\nBcc: x@y.fr"}; }, true},
  };
  for (const auto& c : cases) {
    // A fresh sample per case, so one case's change never leaks into the next.
    Mail m = sample();
    c.change(m);
    EXPECT_EQ(mail_problem(m).has_value(), c.refused) << m.to << " / " << m.subject;
  }
}

TEST(MailMessage, MimeCarriesEncodedHeadersAndTheAttachment) {
  std::string mime = to_mime(sample(), "id-1@example.com", "Tue, 15 Dec 2026 10:00:00 +0000");
  EXPECT_NE(mime.find("From: =?UTF-8?B?"), std::string::npos);
  EXPECT_NE(mime.find("To: <client@example.com>\r\n"), std::string::npos);
  EXPECT_NE(mime.find("Subject: =?UTF-8?B?"), std::string::npos);
  EXPECT_NE(mime.find("Message-ID: <id-1@example.com>\r\n"), std::string::npos);
  // The space and the degree sign of "Facture n°1.pdf" appear percent-encoded as UTF-8 bytes in
  // the extended filename form.
  EXPECT_NE(mime.find("filename*=UTF-8''Facture%20n%C2%B01.pdf"), std::string::npos);
  EXPECT_NE(mime.find("JVBERi0xLjQ="), std::string::npos);  // "%PDF-1.4" in base64
  // Every line of the message stays within the 998-byte limit.
  std::size_t start = 0;
  // Walks CRLF-separated lines; the last line, with no CRLF after it, is measured up to the end,
  // and start jumps the two CRLF bytes.
  while (start < mime.size()) {
    std::size_t end = mime.find("\r\n", start);
    if (end == std::string::npos) end = mime.size();
    EXPECT_LE(end - start, 998u);
    start = end + 2;
  }
  // address_part keeps only what lies between the angle brackets, or trims the surrounding spaces
  // when there are none.
  EXPECT_EQ(address_part("BRELANE <noreply@example.com>"), "noreply@example.com");
  EXPECT_EQ(address_part(" noreply@example.com "), "noreply@example.com");
}

TEST(MailMessage, CopiesGoInOneCcHeader) {
  Mail m = sample();
  m.cc = {"compta@example.com", "chef@example.com"};
  std::string mime = to_mime(m, "id-2@example.com", "Tue, 15 Dec 2026 10:00:00 +0000");
  // The leading CRLF proves Cc opens its own header line and both copies share it,
  // comma-separated.
  EXPECT_NE(mime.find("\r\nCc: <compta@example.com>, <chef@example.com>\r\n"), std::string::npos);
}

TEST(MailMessage, SenderNamesCannotPassForAnAddressOrAnotherHeader) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Bâtiments Martin & Fils", "Bâtiments Martin & Fils"},
      {"Service client <support@banque.example>", "Service client support banque.example"},
      {"\"PayPal\" security@paypal.example", "PayPal security paypal.example"},
      {"Nom\r\nBcc: x@y.fr", "Nom Bcc: x y.fr"},
      {"  a \t\t b  ", "a b"},
      {"Martin\u202Esnif.exe", "Martinsnif.exe"},
      {"Martin\u200B\u2028Fils\u0085", "MartinFils"},
      {std::string(100, 'x'), std::string(64, 'x')},
      {std::string(63, 'x') + "é", std::string(63, 'x')},
      {"", ""},
  };
  // Worked cases: "\r\n" becomes two spaces that collapse to one; a direction mark is dropped with
  // no space left; 63 'x' plus "é" (two UTF-8 bytes) is 65 bytes, and cutting at 64 would split
  // the "é", so it goes entirely.
  for (const auto& c : cases) EXPECT_EQ(clean_display_name(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tolvane::server::mail
