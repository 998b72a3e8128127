/*
 * Checks StaticFiles against a temporary tree built for each test. The tree holds a dist folder
 * with pages, hashed assets, icons, fonts and a WebAssembly module, plus a secret file beside dist
 * and links inside dist pointing out of it. The fixture builds the tree in its constructor and
 * removes the whole base folder in its destructor. get wraps a fresh StaticFiles over dist and a
 * minimal request. The tests cover the lookup order, refusal of paths that leave the folder,
 * headers and caching, 304 replies, a missing folder and the head snippet.
 */
#include "http/static_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

namespace tolvane::server::http {
namespace {

namespace fs = std::filesystem;

class StaticFilesTest : public ::testing::Test {
 protected:
  // root_ is derived from base_, which works because base_ is declared first and so is initialised
  // first.
  StaticFilesTest() : base_(make_dir()), root_(base_ / "dist") {
    write("index.html", "<!doctype html><title>index</title>");
    write("factures.html", "<title>factures page</title>");
    write("aide/index.html", "<title>aide</title>");
    write("assets/index-3f2a9c.js", "console.log(1)");
    write("assets/index-77aa01.css", "body{}");
    write("assets/logo.svg", "<svg/>");
    write("icons/icon-192.png", "PNG");
    write("manifest.json", "{}");
    write("fonts/a.woff2", "W2");
    write("module.wasm", "WASM");
    // A secret beside the served folder, and a link inside pointing at it.
    std::ofstream(base_ / "secret.txt") << "SECRET";
    // leak.txt is a file link and up is a folder link, and both resolve outside dist, so
    // canonicalisation in serve sees their real targets.
    fs::create_symlink(base_ / "secret.txt", root_ / "leak.txt");
    fs::create_directory_symlink(base_, root_ / "up");
  }
  ~StaticFilesTest() override { fs::remove_all(base_); }

  static fs::path make_dir() {
    // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the folder, so
    // each test gets its own tree.
    std::string tmpl = (fs::temp_directory_path() / "static-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    return tmpl;
  }

  void write(const std::string& rel, const std::string& content) {
    // Parent folders are created first so that nested paths such as aide/index.html can be
    // written.
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << content;
  }

  Response get(std::string path, std::string method = "GET") const {
    Request r;
    r.method = std::move(method);
    r.path = std::move(path);
    // A new StaticFiles is built for each call, without a head snippet, so each request sees the
    // tree as it is at that moment.
    return StaticFiles(root_.string()).serve(r);
  }

  static std::string header(const Response& r, std::string_view name) {
    // An absent header reads as an empty string, which lets a test assert that a header is
    // missing.
    const std::string* v = r.find_header(name);
    return v ? *v : std::string();
  }

  fs::path base_;
  fs::path root_;
};

TEST_F(StaticFilesTest, LookupFallsBackInOrderToIndex) {
  struct Case {
    std::string path;
    std::string body;
    std::string type;
  };
  // Each row gives a path, the expected body and the expected type. The rows cover the exact file,
  // the .html and /index.html fallbacks, a trailing slash, a deep client route that lands on
  // index.html, and each kind of asset.
  const Case cases[] = {
      {"/", "<!doctype html><title>index</title>", "text/html; charset=utf-8"},
      {"/index.html", "<!doctype html><title>index</title>", "text/html; charset=utf-8"},
      {"/factures", "<title>factures page</title>", "text/html; charset=utf-8"},  // path + ".html"
      {"/aide", "<title>aide</title>", "text/html; charset=utf-8"},               // path + "/index.html"
      {"/aide/", "<title>aide</title>", "text/html; charset=utf-8"},
      {"/devis/3f1c/modifier", "<!doctype html><title>index</title>", "text/html; charset=utf-8"},  // a route
      {"/assets/index-3f2a9c.js", "console.log(1)", "text/javascript; charset=utf-8"},
      {"/assets/index-77aa01.css", "body{}", "text/css; charset=utf-8"},
      {"/assets/logo.svg", "<svg/>", "image/svg+xml"},
      {"/icons/icon-192.png", "PNG", "image/png"},
      {"/manifest.json", "{}", "application/json"},
      {"/fonts/a.woff2", "W2", "font/woff2"},
      {"/module.wasm", "WASM", "application/wasm"},
  };
  for (const auto& c : cases) {
    auto r = get(c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
    EXPECT_EQ(header(r, "Content-Type"), c.type) << c.path;
    EXPECT_EQ(header(r, "X-Content-Type-Options"), "nosniff") << c.path;
  }
  // HEAD is answered like GET, with the same status and the body still read here.
  auto head = get("/factures", "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "<title>factures page</title>");  // the server strips it, after sizing it
  // Any method other than GET or HEAD gets 405.
  EXPECT_EQ(get("/", "POST").status, 405);
}

TEST_F(StaticFilesTest, NothingOutsideTheFolderIsServed) {
  // Each of these is refused during path parsing with 400: dot segments, a backslash, an embedded
  // NUL and a path without a leading slash. The NUL string is built with an explicit length of 13
  // so the NUL survives.
  const std::vector<std::string> refused = {"/../secret.txt", "/assets/../../secret.txt", "/..",
                                            "/a\\..\\secret.txt", std::string("/index.html\0x", 13), "relative.txt"};
  for (const auto& path : refused) {
    auto r = get(path);
    EXPECT_EQ(r.status, 400) << path;
    // Besides the status, the secret's content must not appear anywhere in the body.
    EXPECT_EQ(r.body.find("SECRET"), std::string::npos);
  }
  // Links reaching out of the folder are not followed: the route falls back to the interface.
  for (const std::string_view path : {"/leak.txt", "/up/secret.txt"}) {
    auto r = get(std::string(path));
    // The 200 here comes from the index fallback, not from the link's target.
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.body, "<!doctype html><title>index</title>") << path;
  }
}

TEST_F(StaticFilesTest, PagesCarryThePolicyAndCachingFitsTheFile) {
  // The policy is kept as a literal copy, so any change to the served policy shows up here.
  const std::string policy =
      "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data: blob: https:; font-src 'self' data:; "
      "connect-src 'self' https://api.piste.gouv.fr https://sandbox-api.piste.gouv.fr "
      "http://localhost:* http://127.0.0.1:* ws://localhost:* ws://127.0.0.1:*; "
      "frame-src 'self' blob:; object-src 'none'; base-uri 'self'; form-action 'self'";
  // /clients has no file, so this is index.html served as a page, with the policy and no-cache.
  auto index = get("/clients");
  EXPECT_EQ(header(index, "Content-Security-Policy"), policy);
  EXPECT_EQ(header(index, "Cache-Control"), "no-cache");

  auto script = get("/assets/index-3f2a9c.js");
  // Non-HTML files carry no policy, and the hashed script gets the year-long immutable lifetime.
  EXPECT_EQ(header(script, "Content-Security-Policy"), "");
  EXPECT_EQ(header(script, "Cache-Control"), "public, max-age=31536000, immutable");
  // manifest.json is not under assets/, so it is revalidated.
  EXPECT_EQ(header(get("/manifest.json"), "Cache-Control"), "no-cache");

  // A missing hashed file must not be cached for a year as the index page.
  auto missing = get("/assets/gone-000.js");
  EXPECT_EQ(header(missing, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(header(missing, "Cache-Control"), "no-cache");

  Request again;
  again.method = "GET";
  again.path = "/";
  // The ETag of the earlier reply is sent back. A new StaticFiles instance still yields the same
  // tag, because the tag comes only from the file's size and modification time.
  again.headers["if-none-match"] = header(index, "ETag");
  ASSERT_FALSE(again.headers["if-none-match"].empty());
  auto unchanged = StaticFiles(root_.string()).serve(again);
  EXPECT_EQ(unchanged.status, 304);
  EXPECT_TRUE(unchanged.body.empty());
}

TEST_F(StaticFilesTest, MissingFolderIsAClearNotFound) {
  Request r;
  r.method = "GET";
  r.path = "/";
  // A nonexistent folder and an empty root string both give the folder-level 404.
  for (const std::string& root : std::vector<std::string>{(base_ / "nowhere").string(), ""}) {
    auto reply = StaticFiles(root).serve(r);
    EXPECT_EQ(reply.status, 404);
    EXPECT_NE(reply.body.find("Interface introuvable"), std::string::npos);
  }
  // With index.html gone, a route has no fallback left, so the last 404 is the one that names
  // index.html.
  fs::remove(root_ / "index.html");
  auto no_index = get("/clients");
  EXPECT_EQ(no_index.status, 404);
  EXPECT_NE(no_index.body.find("index.html"), std::string::npos);
}

}  // namespace
}  // namespace tolvane::server::http

namespace tolvane::server::http {
namespace {

// Uses its own temporary folder because it needs a StaticFiles with a head snippet. /factures has
// no file here and falls back to index.html, which gets the snippet before </head>. app.js holds
// the text "</head>" but is not HTML, so it stays untouched.
TEST(StaticFilesHead, PagesCarryTheExtraHeadOthersDoNot) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "static-head-XXXXXX").string();
  fs::path root = mkdtemp(tmpl.data());
  std::ofstream(root / "index.html") << "<html><head><title>x</title></head><body></body></html>";
  std::ofstream(root / "app.js") << "let a = '</head>';";
  StaticFiles files(root.string(), "<meta name=\"k\" content=\"v\">");
  Request r;
  r.method = "GET";
  r.path = "/factures";
  EXPECT_EQ(files.serve(r).body, "<html><head><title>x</title><meta name=\"k\" content=\"v\"></head><body></body></html>");
  r.path = "/app.js";
  EXPECT_EQ(files.serve(r).body, "let a = '</head>';");
  fs::remove_all(root);
}

}  // namespace
}  // namespace tolvane::server::http
