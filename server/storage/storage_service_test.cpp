/*
 * Drives StorageService end to end through handle(), with a real SQLite store and a fresh
 * temporary data directory for each test. The fixture builds requests shaped like those of
 * @supabase/storage-js, signs caller tokens with the same secret the service checks, and then
 * inspects both the storage_objects table and the files under the data directory's storage folder,
 * so every test can confirm that records and disk agree. zlib helpers build small real PNGs so
 * that logo normalisation gets genuine input. The cases cover the download routes, multipart
 * forms, logo re-encoding, the no-overwrite rule under concurrency, ownership, name checks, size
 * limits, the private bucket, response headers, listing and removal.
 */
#include "storage/storage_service.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/json/parse.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <zlib.h>

#include "auth/jwt.h"
#include "common/clock.h"
#include "common/ids.h"
#include "storage/logo_normaliser.h"
#include "store/sqlite/sqlite_store.h"

namespace tolvane::server::storage {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// Big-endian 32-bit encoding, most significant byte first, as PNG lengths and sizes need; for
// example 3 becomes the four bytes 00 00 00 03.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A PNG chunk is the data length (excluding type and CRC), then type plus data, then a CRC-32
// computed over type plus data only; zlib's crc32 seeded with 0 gives that CRC.
std::string png_chunk(const std::string& type, const std::string& data) {
  std::string body = type + data;
  auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
}

// A w×h grey PNG of one shade, as a user's logo.
std::string grey_png(std::uint8_t shade, std::uint32_t w = 3, std::uint32_t h = 2) {
  // Each scanline is a filter-type byte of 0 followed by w shade bytes, so the default 3×2 image
  // yields 8 raw bytes before compression.
  std::string raw;
  for (std::uint32_t y = 0; y < h; ++y) raw += '\0' + std::string(w, static_cast<char>(shade));
  // compressBound gives an upper bound for the buffer; compress rewrites size to the real
  // compressed length, and the resize trims the slack.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string z(size, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  z.resize(size);
  // The IHDR data is width, height, then bit depth 8 and four zero bytes, which with this
  // one-byte-per-pixel raw data makes an 8-bit greyscale image.
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", be32(w) + be32(h) + std::string("\x08\0\0\0\0", 5)) +
         png_chunk("IDAT", z) + png_chunk("IEND", "");
}

// What the logos bucket keeps of a picture.
std::string stored_logo(const std::string& bytes) { return normalise_logo(bytes, 5 * 1024 * 1024).bytes; }

// The attachments bucket, which the later tests show is private to each owner and keeps bytes as
// sent, unlike the logos bucket.
constexpr const char* kFiles = "document-email-attachments";

class StorageServiceTest : public ::testing::Test {
 protected:
  // dir_ is declared before store_, so the directory exists before the database file is opened in
  // it; the service is emplaced only after migrate() so it starts against a ready schema and sees
  // the filled-in settings and keys.
  StorageServiceTest() : dir_(make_dir()), store_((dir_ / "db.sqlite").string()) {
    settings_.data_dir = dir_.string();
    keys_.jwt_secret = "storage-test-secret-0123456789abcdef";
    keys_.anon_key = "sb_publishable_test";
    store_.migrate();
    service_.emplace(Context{settings_, keys_, store_});
  }
  // Removes the database and every stored object, so no test sees another's files.
  ~StorageServiceTest() override { fs::remove_all(dir_); }

  // mkdtemp replaces the XXXXXX in place and creates a unique directory, returning null on
  // failure, hence the throw.
  static fs::path make_dir() {
    std::string tmpl = (fs::temp_directory_path() / "storage-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    return tmpl;
  }

  // Signed with the fixture's jwt_secret, so the service accepts it; the token is valid for one
  // hour from now and its email is built from the first 8 characters of the user id.
  std::string token(const std::string& user) const {
    auth::Claims c;
    c.sub = user;
    c.email = user.substr(0, 8) + "@exemple.fr";
    c.iat = now_seconds();
    c.exp = c.iat + 3600;
    return auth::sign_jwt(c, keys_.jwt_secret);
  }

  http::Request request(std::string method, std::string path, std::string body = {},
                        std::map<std::string, std::string> headers = {}) const {
    http::Request r;
    r.method = std::move(method);
    r.path = "/storage/v1" + path;
    r.body = std::move(body);
    r.headers = std::move(headers);
    // emplace leaves an apikey already present in headers untouched, so a caller can still
    // override it.
    r.headers.emplace("apikey", keys_.anon_key);
    return r;
  }

  // Drops the first 11 characters, the "/storage/v1" prefix that request() added, giving handle()
  // the path it expects.
  http::Response call(const http::Request& r) { return service_->handle(r, std::string_view(r.path).substr(11)); }

  http::Response upload(const std::string& user, const std::string& bucket, const std::string& name,
                        std::string bytes, std::string content_type = "image/png",
                        std::map<std::string, std::string> extra = {}) {
    // Because these are emplace calls, entries already in extra win; passing {"x-upsert", "true"}
    // keeps true rather than the default false.
    extra.emplace("authorization", "Bearer " + token(user));
    extra.emplace("content-type", content_type);
    extra.emplace("x-upsert", "false");
    return call(request("POST", "/object/" + bucket + "/" + name, std::move(bytes), std::move(extra)));
  }

  http::Response get(const std::string& path, const std::string& user = {}) {
    std::map<std::string, std::string> h;
    if (!user.empty()) h.emplace("authorization", "Bearer " + token(user));
    auto r = request("GET", path, {}, std::move(h));
    // Clearing also removes the apikey that request() added, so an empty user means a request with
    // no credentials at all.
    if (user.empty()) r.headers.clear();  // a bare browser request: no key, no token
    return call(r);
  }

  // Throws if the body is not a JSON object, which turns an unexpected reply shape into a test
  // failure.
  static json::object body_of(const http::Response& r) { return json::parse(r.body).as_object(); }

  static std::string header(const http::Response& r, std::string_view name) {
    const std::string* v = r.find_header(name);
    return v ? *v : std::string();
  }

  // Counts regular files recursively, so a leftover temporary file or a partial write from a
  // refused upload shows up as an extra count; before the first upload the root may not exist yet,
  // giving 0.
  int files_on_disk() const {
    int n = 0;
    fs::path root = dir_ / "storage";
    if (!fs::exists(root)) return 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }

  // An unfiltered select over storage_objects inside a read transaction, returning every record of
  // every bucket.
  store::Rows rows() {
    store::Rows out;
    store::Select q;
    q.table = "storage_objects";
    store_.read([&](store::Transaction& tx) { out = tx.select(q); });
    return out;
  }

  // Reads straight from disk, bypassing the service; a missing file yields an empty string because
  // the failed stream produces no characters.
  std::string file_content(const std::string& bucket, const std::string& name) const {
    std::ifstream in(dir_ / "storage" / bucket / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
  config::Settings settings_;
  config::Keys keys_;
  store::sqlite::SqliteStore store_;
  std::optional<StorageService> service_;
  // Fresh ids per test, used as the first folder of names, which is how ownership is decided.
  const std::string alice_ = new_uuid();
  const std::string bob_ = new_uuid();
};

TEST_F(StorageServiceTest, UploadThenDownloadPrivatelyAndPublicly) {
  const std::string sent = grey_png(0x40);
  // The stored logo is the normalised form of what was sent, so expectations compare against
  // stored_logo(sent) rather than sent.
  const std::string png = stored_logo(sent);
  ASSERT_FALSE(png.empty());
  const std::string name = alice_ + "/logo-1700000000000.png";
  auto up = upload(alice_, "logos", name, sent);
  ASSERT_EQ(up.status, 200) << up.body;
  auto reply = body_of(up);
  EXPECT_EQ(reply.at("Key").as_string(), "logos/" + name);
  EXPECT_TRUE(is_uuid(reply.at("Id").as_string()));

  // The file on disk holds the re-encoded bytes, and the record's size matches them, not the
  // uploaded size.
  EXPECT_EQ(file_content("logos", name), png);
  auto all = rows();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].at("bucket").as_string(), "logos");
  EXPECT_EQ(all[0].at("name").as_string(), name);
  EXPECT_EQ(all[0].at("owner").as_string(), alice_);
  EXPECT_EQ(all[0].at("content_type").as_string(), "image/png");
  EXPECT_EQ(all[0].at("size").as_int64(), static_cast<std::int64_t>(png.size()));
  EXPECT_EQ(all[0].at("id").as_string(), reply.at("Id").as_string());

  // The public address works with no key and no token at all.
  for (const auto& [path, user] : {std::pair{"/object/public/logos/" + name, std::string()},
                                   std::pair{"/object/logos/" + name, alice_},
                                   std::pair{"/object/authenticated/logos/" + name, bob_}}) {
    // All three routes serve the logos bucket: the public one with nothing attached, the plain one
    // as the owner, and the authenticated one as a different user.
    auto down = get(path, user);
    ASSERT_EQ(down.status, 200) << path << " " << down.body;
    EXPECT_EQ(down.body, png);
    EXPECT_EQ(header(down, "Content-Type"), "image/png");
    EXPECT_EQ(header(down, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(header(down, "Content-Security-Policy"), "default-src 'none'; style-src 'unsafe-inline'; sandbox");
    EXPECT_EQ(header(down, "Content-Disposition"), "");  // an image is shown inline
  }

  auto info = get("/object/info/logos/" + name, alice_);
  ASSERT_EQ(info.status, 200) << info.body;
  EXPECT_EQ(body_of(info).at("size").as_int64(), static_cast<std::int64_t>(png.size()));
  // A missing object under the public route is a 404, not an empty success.
  EXPECT_EQ(get("/object/public/logos/" + alice_ + "/absent.png").status, 404);
}

TEST_F(StorageServiceTest, MultipartFormUploadKeepsThePartTypeAndBytes) {
  // The length 26 is given explicitly so the embedded NUL survives; the bytes also contain a CRLF
  // and a boundary-like dash run, checking that only the exact delimiter ends the part.
  const std::string jpeg("\xff\xd8\xff\xe0--not-a-boundary\r\n\0end", 26);
  const std::string boundary = "----formdata-undici-0123456789";
  // The first part is an ordinary form field that must be skipped; the file is the part carrying a
  // filename, here with an empty field name.
  std::string body = "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n"
                     "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"\"; filename=\"logo.jpg\"\r\n"
                     "Content-Type: image/jpeg\r\n\r\n" + jpeg + "\r\n--" + boundary + "--\r\n";
  const std::string name = alice_ + "/logo-1.jpg";
  auto up = upload(alice_, kFiles, name, body, "multipart/form-data; boundary=" + boundary);
  ASSERT_EQ(up.status, 200) << up.body;
  auto down = get(std::string("/object/") + kFiles + "/" + name, alice_);
  EXPECT_EQ(down.body, jpeg);
  EXPECT_EQ(header(down, "Content-Type"), "image/jpeg");

  // A form without a file field, or cut short, writes nothing.
  for (const std::string& bad :
       {"--" + boundary + "\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\n1\r\n--" + boundary + "--\r\n",
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"\"; filename=\"a\"\r\n\r\nabc"}) {
    auto r = upload(alice_, kFiles, alice_ + "/other.jpg", bad, "multipart/form-data; boundary=" + boundary);
    EXPECT_EQ(r.status, 400) << bad;
  }
  // Only the first valid upload reached disk; the refused forms left nothing behind.
  EXPECT_EQ(files_on_disk(), 1);

  // A Blob without a type arrives as application/octet-stream: the stored type
  // comes from the first bytes, then from the name.
  struct Case {
    std::string leaf, declared, bytes, stored;
  };
  // Sniffing applies when the part declares application/octet-stream or no type: a JPEG start wins
  // over a .png leaf, PNG bytes give image/png despite .bin, and unknown bytes under .dat stay
  // octet-stream; a specific declared type such as image/webp is kept even under a .png leaf.
  const Case cases[] = {
      {"a.png", "application/octet-stream", "\xff\xd8\xff\xe0jpeg", "image/jpeg"},
      {"b.bin", "", "\x89PNG\r\n\x1a\n...", "image/png"},
      {"c.svg", "application/octet-stream", "<svg/>", "image/svg+xml"},
      {"d.dat", "application/octet-stream", "?", "application/octet-stream"},
      {"e.png", "image/webp", "RIFF....WEBP", "image/webp"},
  };
  for (const auto& c : cases) {
    // The part's Content-Type line is omitted entirely when declared is empty.
    std::string form = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"\"; filename=\"blob\"\r\n" +
                       (c.declared.empty() ? "" : "Content-Type: " + c.declared + "\r\n") + "\r\n" + c.bytes +
                       "\r\n--" + boundary + "--\r\n";
    const std::string n = alice_ + "/" + c.leaf;
    ASSERT_EQ(upload(alice_, kFiles, n, form, "multipart/form-data; boundary=" + boundary).status, 200) << c.leaf;
    auto r = get(std::string("/object/") + kFiles + "/" + n, alice_);
    EXPECT_EQ(r.body, c.bytes);
    EXPECT_EQ(header(r, "Content-Type"), c.stored) << c.leaf;
  }
}

TEST_F(StorageServiceTest, LogosAreReencodedOrRefused) {
  struct Case {
    std::string leaf, bytes, declared;
    int status;
    std::string stored_type;  // empty when refused
  };
  // Logos are accepted only when they decode: an SVG is rasterised to PNG while its name keeps
  // .svg, while script text, a 5000-pixel-wide image and a PNG cut to 50 bytes are all refused.
  const Case cases[] = {
      {"logo-1.png", grey_png(0x20), "image/png", 200, "image/png"},
      // The name keeps the extension the interface chose; the type tells the truth.
      {"logo-2.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='4'><rect width='8' height='4'/></svg>",
       "image/svg+xml", 200, "image/png"},
      {"logo-3.png", "<script>alert(1)</script>", "image/png", 400, ""},
      {"logo-4.png", grey_png(0x20, 5000, 1), "image/png", 400, ""},
      {"logo-5.png", grey_png(0x20).substr(0, 50), "image/png", 400, ""},
  };
  int stored = 0;
  for (const auto& c : cases) {
    const std::string name = alice_ + "/" + c.leaf;
    auto up = upload(alice_, "logos", name, c.bytes, c.declared);
    ASSERT_EQ(up.status, c.status) << c.leaf << " " << up.body;
    auto down = get("/object/public/logos/" + name);
    if (c.status != 200) {
      EXPECT_EQ(body_of(up).at("error").as_string(), "InvalidImage");
      // rfind at position 0 checks that the message begins with the given prefix.
      EXPECT_EQ(body_of(up).at("message").as_string().rfind("Logo refusé. ", 0), 0u) << up.body;
      EXPECT_EQ(down.status, 404);
      continue;
    }
    ++stored;
    EXPECT_EQ(header(down, "Content-Type"), c.stored_type) << c.leaf;
    EXPECT_EQ(header(down, "Content-Disposition"), "") << c.leaf;
    // Every accepted logo is served as PNG, and the bytes differ from those sent, showing
    // re-encoding happened even for a PNG input.
    EXPECT_EQ(down.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_NE(down.body, c.bytes);
  }
  // A refused logo leaves neither a file nor a record.
  EXPECT_EQ(files_on_disk(), stored);
  EXPECT_EQ(rows().size(), static_cast<std::size_t>(stored));
}

TEST_F(StorageServiceTest, NeverOverwritesEvenWhenAskedTo) {
  const std::string name = alice_ + "/logo-1.png";
  ASSERT_EQ(upload(alice_, kFiles, name, "first").status, 200);
  auto again = upload(alice_, kFiles, name, "second");
  auto upsert = upload(alice_, kFiles, name, "third", "image/png", {{"x-upsert", "true"}});
  auto put = call(request("PUT", std::string("/object/") + kFiles + "/" + name, "fourth",
                          {{"authorization", "Bearer " + token(alice_)}, {"content-type", "image/png"}}));
  // Both the repeat upload and the upsert attempt get HTTP 400 with "409" in the body's
  // statusCode, the shape storage-js expects; the upsert message names x-upsert.
  for (const auto& r : {again, upsert}) {
    EXPECT_EQ(r.status, 400);
    auto b = body_of(r);
    EXPECT_EQ(b.at("statusCode").as_string(), "409");
    EXPECT_EQ(b.at("error").as_string(), "Duplicate");
    EXPECT_FALSE(b.at("message").as_string().empty());
  }
  EXPECT_NE(body_of(upsert).at("message").as_string().find("x-upsert"), std::string_view::npos);
  EXPECT_EQ(put.status, 400);
  // PUT is refused as well, and the first bytes stay on disk.
  EXPECT_EQ(file_content(kFiles, name), "first");
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_EQ(files_on_disk(), 1);  // no temporary file left behind

  // A file left without its record (a crash between the two) still holds its name.
  const std::string orphan = alice_ + "/orphan.png";
  // Writing the file directly, with no record, mimics a crash between file and record; the upload
  // must still be a Duplicate, so the existence check covers the disk and not only the table.
  std::ofstream(dir_ / "storage" / kFiles / orphan) << "orphan";
  EXPECT_EQ(body_of(upload(alice_, kFiles, orphan, "new")).at("error").as_string(), "Duplicate");
  EXPECT_EQ(file_content(kFiles, orphan), "orphan");
  EXPECT_EQ(rows().size(), 1u);
}

TEST_F(StorageServiceTest, ConcurrentUploadsToOneNameGiveOneWinner) {
  const std::string name = alice_ + "/same.png";
  constexpr int kWriters = 8;
  std::vector<http::Response> replies(kWriters);
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i) {
    // Eight writers race on one name, each with distinct content so the survivor can be
    // identified.
    threads.emplace_back([&, i] { replies[i] = upload(alice_, kFiles, name, "content-" + std::to_string(i)); });
  }
  for (auto& t : threads) t.join();
  int winners = 0;
  std::string winner_bytes;
  for (int i = 0; i < kWriters; ++i) {
    if (replies[i].status == 200) {
      ++winners;
      winner_bytes = "content-" + std::to_string(i);
    } else {
      EXPECT_EQ(body_of(replies[i]).at("error").as_string(), "Duplicate") << replies[i].body;
    }
  }
  EXPECT_EQ(winners, 1);
  // The file holds exactly the winner's bytes, with one record and one file, so losers neither
  // overwrote nor left temporary files.
  EXPECT_EQ(file_content(kFiles, name), winner_bytes);
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_EQ(files_on_disk(), 1);
}

TEST_F(StorageServiceTest, WritesNeedTheCallerOwnFolder) {
  const std::string name = bob_ + "/logo.png";
  // A valid token is not enough: bob's folder refuses alice with 403.
  EXPECT_EQ(upload(alice_, "logos", name, "x").status, 403);

  // No token, the publishable key as a token, an expired token.
  auth::Claims expired;
  expired.sub = alice_;
  expired.iat = now_seconds() - 7200;
  expired.exp = now_seconds() - 3600;
  // Missing credentials, the publishable key used as a bearer token, and an expired token each
  // give 401, with the same code repeated in the body.
  for (const std::string& auth : {std::string(), "Bearer " + keys_.anon_key,
                                  "Bearer " + auth::sign_jwt(expired, keys_.jwt_secret)}) {
    std::map<std::string, std::string> h{{"content-type", "image/png"}};
    if (!auth.empty()) h.emplace("authorization", auth);
    auto r = call(request("POST", "/object/logos/" + alice_ + "/logo.png", "x", h));
    EXPECT_EQ(r.status, 401) << auth;
    EXPECT_EQ(body_of(r).at("statusCode").as_string(), "401");
  }
  EXPECT_EQ(files_on_disk(), 0);
  EXPECT_TRUE(rows().empty());

  // Removing someone else's file is refused too, and leaves it in place.
  ASSERT_EQ(upload(bob_, "logos", name, grey_png(0x80)).status, 200);
  auto del = call(request("DELETE", "/object/logos", R"({"prefixes":[")" + name + R"("]})",
                          {{"authorization", "Bearer " + token(alice_)}, {"content-type", "application/json"}}));
  EXPECT_EQ(del.status, 403);
  // The refused delete leaves bob's normalised logo byte-for-byte in place.
  EXPECT_EQ(file_content("logos", name), stored_logo(grey_png(0x80)));
}

TEST_F(StorageServiceTest, UnsafeNamesAreRefusedBeforeAnythingIsWritten) {
  const std::string u = alice_;
  // Refused names: empty, dot segments, doubled or leading slash, backslash, NUL, newline, a
  // trailing slash, a 300-character leaf and invalid UTF-8.
  const std::vector<std::string> names = {
      "",       "../" + u + "/x.png", u + "/../x.png", u + "/./x.png", u + "//x.png",
      "/" + u + "/x.png", u + "\\x.png", u + "/a" + std::string(1, '\0') + "b.png", u + "/a\nb.png",
      u + "/",  u + "/" + std::string(300, 'a'), u + "/\xff\xfe.png",
  };
  for (const auto& n : names) {
    auto r = upload(alice_, "logos", n, "x");
    EXPECT_EQ(r.status, 400) << "name: " << n;
    auto b = body_of(r);
    EXPECT_EQ(b.at("statusCode").as_string(), "400");
    EXPECT_FALSE(b.at("message").as_string().empty());
    // Reading with the same bad name is also a 400, not a 404, so the name is checked before any
    // lookup.
    EXPECT_EQ(get("/object/logos/" + n, alice_).status, 400) << "name: " << n;
  }
  EXPECT_EQ(files_on_disk(), 0);
  EXPECT_TRUE(rows().empty());
  // Traversal attempts must not create files beside or inside the storage root.
  EXPECT_FALSE(fs::exists(dir_ / "x.png"));
  EXPECT_FALSE(fs::exists(dir_ / "storage" / "x.png"));
}

TEST_F(StorageServiceTest, SizeLimitsPerBucket) {
  constexpr std::size_t MiB = 1024 * 1024;
  struct Case {
    std::string bucket;
    std::size_t size;
    int status;
  };
  // Exactly 5 MiB passes the logos limit and is then refused as not a picture (400), while one
  // byte more is a 413; the attachments bucket allows up to 20 MiB.
  const Case cases[] = {
      {"logos", 5 * MiB, 400},  // within the limit, so read, and not a picture
      {"logos", 5 * MiB + 1, 413},
      {"document-email-attachments", 20 * MiB, 200},
      {"document-email-attachments", 20 * MiB + 1, 413},
  };
  int stored = 0;
  for (const auto& c : cases) {
    const std::string name = alice_ + "/f-" + std::to_string(c.size);
    auto r = upload(alice_, c.bucket, name, std::string(c.size, 'z'), "application/pdf");
    EXPECT_EQ(r.status, c.status) << c.bucket << " " << c.size;
    if (c.status == 413) {
      EXPECT_EQ(body_of(r).at("statusCode").as_string(), "413");
    }
    // Only 200 replies count as stored; 400 and 413 refusals must leave no file and no record.
    stored += c.status == 200 ? 1 : 0;
  }
  EXPECT_EQ(files_on_disk(), stored);
  EXPECT_EQ(rows().size(), static_cast<std::size_t>(stored));
}

TEST_F(StorageServiceTest, PrivateBucketIsHiddenFromOthers) {
  const std::string name = alice_ + "/devis-D-2024-001.pdf";
  ASSERT_EQ(upload(alice_, "document-email-attachments", name, "%PDF-1.7", "application/pdf").status, 200);

  auto own = get("/object/document-email-attachments/" + name, alice_);
  ASSERT_EQ(own.status, 200);
  EXPECT_EQ(own.body, "%PDF-1.7");
  // Private objects are sent with a private, no-cache policy.
  EXPECT_EQ(header(own, "Cache-Control"), "private, no-cache");

  auto other = get("/object/document-email-attachments/" + name, bob_);
  // Another user gets 404 rather than 403, and the body carries none of the content, so an
  // object's existence is not revealed.
  EXPECT_EQ(other.status, 404);
  EXPECT_EQ(other.body.find("PDF"), std::string::npos);
  EXPECT_EQ(get("/object/info/document-email-attachments/" + name, bob_).status, 404);
  // Without a token the private bucket gives 401, and its public route gives 400, not the file.
  EXPECT_EQ(get("/object/document-email-attachments/" + name).status, 401);
  EXPECT_EQ(get("/object/public/document-email-attachments/" + name).status, 400);

  auto unknown = get("/object/public/photos/" + name);
  EXPECT_EQ(unknown.status, 404);
  // An unknown bucket is a 404 with the error "Bucket not found", for reads and uploads alike.
  EXPECT_EQ(body_of(unknown).at("error").as_string(), "Bucket not found");
  EXPECT_EQ(upload(alice_, "photos", name, "x").status, 404);
}

TEST_F(StorageServiceTest, ActiveContentIsNeverServedAsAPage) {
  // HTML and SVG keep their declared type, but are forced to download and served under a
  // sandboxing policy.
  for (const auto& [leaf, type] : {std::pair{"page.html", "text/html"}, std::pair{"logo.svg", "image/svg+xml"}}) {
    const std::string name = alice_ + "/" + leaf;
    ASSERT_EQ(upload(alice_, kFiles, name, "<script>alert(1)</script>", type).status, 200);
    auto r = get(std::string("/object/") + kFiles + "/" + name, alice_);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(header(r, "Content-Type"), type);
    EXPECT_EQ(header(r, "Content-Disposition").rfind("attachment;", 0), 0u) << leaf;
    EXPECT_NE(header(r, "Content-Security-Policy").find("sandbox"), std::string::npos);
  }
  // A forged header value is not sent back as given.
  const std::string name = alice_ + "/x.bin";
  ASSERT_EQ(upload(alice_, kFiles, name, "x", "text/plain\r\nSet-Cookie: a=b").status, 200);
  // A type containing CRLF is replaced by application/octet-stream rather than echoed into the
  // headers.
  EXPECT_EQ(header(get(std::string("/object/") + kFiles + "/" + name, alice_), "Content-Type"), "application/octet-stream");
}

TEST_F(StorageServiceTest, RemoveAndListOwnFiles) {
  const std::string a = alice_ + "/logo-1.png";
  const std::string b = alice_ + "/old/logo-0.png";
  ASSERT_EQ(upload(alice_, kFiles, a, "a").status, 200);
  ASSERT_EQ(upload(alice_, kFiles, b, "b").status, 200);
  ASSERT_EQ(upload(bob_, kFiles, bob_ + "/logo.png", "c").status, 200);
  const std::map<std::string, std::string> h{{"authorization", "Bearer " + token(alice_)},
                                             {"content-type", "application/json"}};

  // Listing the alice prefix returns its direct children only: the file logo-1.png with metadata,
  // and the folder "old" with a null id; bob's file is not listed.
  auto listed = call(request("POST", std::string("/object/list/") + kFiles, R"({"prefix":")" + alice_ + R"(","limit":100,"offset":0,
      "sortBy":{"column":"name","order":"asc"}})", h));
  ASSERT_EQ(listed.status, 200) << listed.body;
  auto entries = json::parse(listed.body).as_array();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].at("name").as_string(), "logo-1.png");
  EXPECT_EQ(entries[0].at("metadata").at("size").as_int64(), 1);
  EXPECT_EQ(entries[1].at("name").as_string(), "old");
  EXPECT_TRUE(entries[1].at("id").is_null());

  // One existing name and one absent name: the reply lists only what was actually removed, and the
  // absent one is not an error.
  auto del = call(request("DELETE", std::string("/object/") + kFiles, R"({"prefixes":[")" + a + R"(",")" + alice_ + R"(/absent.png"]})", h));
  ASSERT_EQ(del.status, 200) << del.body;
  auto removed = json::parse(del.body).as_array();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].at("name").as_string(), a);
  EXPECT_EQ(get(std::string("/object/") + kFiles + "/" + a, alice_).status, 404);
  EXPECT_FALSE(fs::exists(dir_ / "storage" / kFiles / a));
  // Removing deletes both the record and the file, going from three to two of each.
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_EQ(files_on_disk(), 2);
  // The name is free again once removed.
  EXPECT_EQ(upload(alice_, kFiles, a, "again").status, 200);
  EXPECT_EQ(get(std::string("/object/") + kFiles + "/" + a, alice_).body, "again");
}

}  // namespace
}  // namespace tolvane::server::storage
