/*
 * Checks unpack_tar against an archive made by the system tar, against hand-built hostile archives
 * from testing::write_tar_gz, and on downward links and a truncated archive. The hostile cases
 * share one temporary folder, so each check also looks at what was left beside the target.
 */
#include "tar_unpack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "process.h"
#include "testing/files.h"
#include "testing/tar_builder.h"
#include "testing/temp_folder.h"
#include "update_error.h"

namespace tolvane::update {
namespace {

namespace fs = std::filesystem;
using testing::TarEntry;

// Paths relative to the folder, kept as a set so the comparison ignores traversal order.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.insert(fs::relative(entry.path(), folder).string());
  }
  return names;
}

TEST(UnpackTar, GnuTarArchiveUnpackedAsIs) {
  testing::TempFolder temp;
  fs::path source = temp.path() / "source";
  // 120 characters exceed the 100-byte name field, so tar must describe the name with a long-name
  // or pax record; the 125-character link target exceeds the link field too.
  std::string long_name(120, 'n');
  testing::write_file(source / "VERSION", "0.1.18\n");
  testing::write_file(source / "bin" / "tolvane", "#!/bin/sh\necho 0.1.18\n");
  fs::permissions(source / "bin" / "tolvane", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  testing::write_file(source / "lib" / "deep" / long_name, "long");
  fs::create_symlink("deep/" + long_name, source / "lib" / "short");
  fs::path archive = temp.path() / "app.tar.gz";
  // Archiving "." makes every name start with "./" and adds an entry for the root itself.
  ASSERT_EQ(run_process({"tar", "-czf", archive.string(), "-C", source.string(), "."}, false).exit_code, 0);

  fs::path target = temp.path() / "target";
  fs::create_directory(target);
  unpack_tar(archive, target);

  EXPECT_EQ(names_in(target), names_in(source));
  EXPECT_EQ(testing::read_file(target / "lib" / "short"), "long");
  EXPECT_EQ(fs::read_symlink(target / "lib" / "short"), "deep/" + long_name);
  // The owner execute bit survives the 0755 mask.
  EXPECT_TRUE((fs::status(target / "bin" / "tolvane").permissions() & fs::perms::owner_exec) != fs::perms::none);
}

TEST(UnpackTar, EntriesLeavingTheFolderAreRefused) {
  struct Case {
    const char* what;
    std::vector<TarEntry> entries;
  };
  testing::TempFolder temp;
  std::string outside = (temp.path() / "evil").string();
  const std::vector<Case> cases = {
      {"parent name", {{'0', "../evil", "x"}}},
      {"absolute name", {{'0', outside, "x"}}},
      {"parent inside a name", {{'5', "a/", ""}, {'0', "a/../../evil", "x"}}},
      {"long name climbing out", {{'L', "././@LongLink", "../evil"}, {'0', "short", "x"}}},
      {"absolute link", {{'2', "lnk", "/etc"}}},
      {"link to the parent", {{'2', "lnk", ".."}}},
      {"link climbing inside its target", {{'5', "sub/", ""}, {'2', "lnk", "sub/../../evil"}}},
      {"hard link", {{'0', "x", "x"}, {'1', "h", "x"}}},
      {"file written through a link", {{'5', "sub/", ""}, {'2', "lib", "sub"}, {'0', "lib/x", "x"}}},
      {"second entry of one name", {{'0', "dup", "first"}, {'0', "dup", "second"}}},
      {"device file", {{'3', "tty", ""}}},
  };
  for (const Case& c : cases) {
    fs::path target = temp.path() / "target";
    // The target is recreated for each case, since a refused archive may leave part of itself
    // behind.
    fs::remove_all(target);
    fs::create_directory(target);
    fs::path archive = temp.path() / "hostile.tar.gz";
    testing::write_tar_gz(archive, c.entries);
    EXPECT_THROW(unpack_tar(archive, target), UpdateError) << c.what;
    // symlink_status counts a dangling link named evil as present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp.path() / "evil"))) << c.what;
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(temp.path())) top.insert(entry.path().filename().string());
    // Nothing at all may appear beside the archive and the target.
    EXPECT_EQ(top, (std::set<std::string>{"hostile.tar.gz", "target"})) << c.what;
    // Covers the case that writes lib/x through the lib link into sub.
    EXPECT_FALSE(fs::exists(target / "sub" / "x")) << c.what;
  }
}

TEST(UnpackTar, DownwardLinksAndFoldersAccepted) {
  testing::TempFolder temp;
  fs::path archive = temp.path() / "app.tar.gz";
  // The explicit "./" root entry is the one nameless entry allowed, and only as a folder.
  testing::write_tar_gz(archive, {{'5', "./", ""},
                                  {'5', "lib/", ""},
                                  {'0', "lib/libfoo.so.1", "elf"},
                                  {'2', "lib/libfoo.so", "libfoo.so.1"},
                                  {'0', "./VERSION", "0.1.18"}});
  fs::path target = temp.path() / "target";
  fs::create_directory(target);
  unpack_tar(archive, target);
  // Reading through the relative link reaches libfoo.so.1 in the same folder.
  EXPECT_EQ(testing::read_file(target / "lib" / "libfoo.so"), "elf");
  EXPECT_EQ(testing::read_file(target / "VERSION"), "0.1.18");
}

TEST(UnpackTar, TruncatedArchiveRefused) {
  testing::TempFolder temp;
  fs::path archive = temp.path() / "app.tar.gz";
  // Incompressible content, so that half the archive is half the entries.
  std::string noise(200000, '\0');
  unsigned state = 1;
  // Each byte is the top byte of a multiply-add sequence, which defeats compression.
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  testing::write_tar_gz(archive, {{'0', "big", noise}, {'0', "VERSION", "0.1.18"}});
  std::string bytes = testing::read_file(archive);
  // Halving the compressed bytes cuts into the first entry's body, so a read must come up short.
  testing::write_file(archive, bytes.substr(0, bytes.size() / 2));
  fs::path target = temp.path() / "target";
  fs::create_directory(target);
  EXPECT_THROW(unpack_tar(archive, target), UpdateError);
}

}  // namespace
}  // namespace tolvane::update
