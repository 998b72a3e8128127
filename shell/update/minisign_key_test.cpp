/*
 * Checks that parse_minisign_key reads the minisign tool's key file, its one-line Base64 form and
 * the bare key line as the same key. It also checks that key_id_hex prints the id the way the tool
 * does, and that texts which are not keys throw UpdateError.
 */
#include "minisign_key.h"

#include <gtest/gtest.h>

#include "testing/minisign_tool.h"
#include "testing/temp_folder.h"
#include "update_error.h"

namespace tolvane::update {
namespace {

TEST(MinisignKey, EveryFormOfTheToolsKeyReadsTheSame) {
  testing::TempFolder temp;
  testing::KeyPair pair = testing::make_key_pair(temp.path(), "publisher");
  std::string one_line = testing::base64(pair.public_text);
  EXPECT_EQ(one_line.size(), 152u);  // the build setting's form
  // The bare key line is the file's second line, found after the first newline.
  std::string key_line = pair.public_text.substr(pair.public_text.find('\n') + 1);

  MinisignKey from_file = parse_minisign_key(pair.public_text);
  // minisign names the key id in the file's first line.
  EXPECT_NE(pair.public_text.find("minisign public key " + key_id_hex(from_file.key_id)), std::string::npos);
  for (const std::string& form : {one_line, key_line}) {
    MinisignKey key = parse_minisign_key(form);
    EXPECT_EQ(key.key_id, from_file.key_id) << form;
    EXPECT_EQ(key.public_key, from_file.public_key) << form;
  }
}

TEST(MinisignKey, IdShownAsTheToolShowsIt) {
  // Little-endian bytes; the tool prints the number without leading zeros.
  EXPECT_EQ(key_id_hex({0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB, 0x0D, 0x00}), "DCBA987654321");
  // An all-zero id still prints one digit, because %llX writes "0" for zero.
  EXPECT_EQ(key_id_hex({0, 0, 0, 0, 0, 0, 0, 0}), "0");
}

TEST(MinisignKey, NotAKeyRefused) {
  // Covered here: empty text, Base64 too short to be a key, a key line that is not Base64, and
  // valid Base64 that does not decode to a key.
  for (const char* text : {"", "RWQ", "untrusted comment: x\nnot base64!", "aGVsbG8gd29ybGQ="}) {
    EXPECT_THROW(parse_minisign_key(text), UpdateError) << text;
  }
}

}  // namespace
}  // namespace tolvane::update
