/*
 * Unit tests for the credential helpers: e-mail normalisation and validation are checked against
 * lists of accepted and rejected addresses, and password length is checked to count UTF-8
 * characters rather than bytes.
 */
#include "auth/credentials.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::server::auth {
namespace {

TEST(AuthCredentialsTest, EmailsAreTrimmedLowerCasedAndChecked) {
  // normalize_email must strip surrounding spaces, tabs and newlines and lower-case the whole
  // address, domain included.
  EXPECT_EQ(normalize_email("  Jean.Dupont@Exemple.FR \t\n"), "jean.dupont@exemple.fr");
  const std::vector<std::string> valid = {"a@b.fr", "jean.dupont@exemple.fr", "j+devis@sous.domaine.example.com",
                                          "o'neil@x-y.io", "x_y-z@a1.b2.org"};
  // Rejected cases cover empty parts, misplaced or doubled dots and hyphens, a one-letter or
  // numeric last label, non-ASCII letters, a quote, a 65-byte local part, a 64-byte domain label,
  // and NUL, tab, CR/LF and DEL bytes. The two NUL cases are built with an explicit length of 8 so
  // the NUL is not cut off.
  const std::vector<std::string> invalid = {"",
                                            "plain",
                                            "@exemple.fr",
                                            "a@",
                                            "a@b",
                                            "a@b.c",
                                            "a@b.123",
                                            "a@@b.fr",
                                            "a@b@c.fr",
                                            ".a@b.fr",
                                            "a.@b.fr",
                                            "a..b@c.fr",
                                            "a b@c.fr",
                                            "a@-b.fr",
                                            "a@b-.fr",
                                            "a@b..fr",
                                            "a@b.fr.",
                                            "élise@exemple.fr",
                                            "a@exémple.fr",
                                            "a\"b@c.fr",
                                            std::string(65, 'a') + "@b.fr",
                                            "a@" + std::string(64, 'b') + ".fr",
                                            std::string("a\0b@c.fr", 8),
                                            std::string("ab@c.fr\0", 8),
                                            "a\tb@c.fr",
                                            "a\r\nb@c.fr",
                                            "a\x7f@c.fr"};
  // Streaming the address names the failing case in the test output.
  for (const auto& e : valid) EXPECT_TRUE(is_valid_email(e)) << e;
  for (const auto& e : invalid) EXPECT_FALSE(is_valid_email(e)) << e;
}

TEST(AuthCredentialsTest, PasswordLengthCountsCharactersNotBytes) {
  EXPECT_EQ(utf8_length(""), 0u);
  EXPECT_EQ(utf8_length("abcdef"), 6u);
  EXPECT_EQ(utf8_length("ééééé"), 5u);   // ten bytes, five characters
  EXPECT_EQ(utf8_length("€𝄞a"), 3u);     // three- and four-byte characters
  // Invalid input still counts: each stray byte, and a lead byte left without its continuation,
  // counts as one character.
  EXPECT_EQ(utf8_length("\xff\xfe"), 2u);  // stray bytes count one each
  EXPECT_EQ(utf8_length("\xc3"), 1u);      // a truncated sequence too
}

}  // namespace
}  // namespace tolvane::server::auth
