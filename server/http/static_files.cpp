/*
 * Serves the files of a built web interface from one folder, in answer to GET and HEAD requests.
 * serve checks the method, resolves the root folder on each request and turns the request path
 * into a relative path with relative_path. It then tries candidate files in order, ending on
 * index.html, so client-side routes load the interface. A candidate is accepted only if, once its
 * links are resolved, it still lies under the root as judged by inside. HTML replies get the
 * policy and the optional head snippet, files under assets/ are cached for a year, and everything
 * else is revalidated through an ETag built from size and modification time.
 */
#include "http/static_files.h"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace tolvane::server::http {

namespace fs = std::filesystem;

namespace {

// Scripts only from the interface itself (WebAssembly allowed for the PDF
// preview), images from anywhere over HTTPS (company logos), and calls to
// the backend, to the PISTE gateway (Chorus Pro) and to a local backend.
constexpr std::string_view kPolicy =
    "default-src 'self'; "
    "script-src 'self' 'wasm-unsafe-eval'; "
    "style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob: https:; "
    "font-src 'self' data:; "
    "connect-src 'self' https://api.piste.gouv.fr https://sandbox-api.piste.gouv.fr "
    "http://localhost:* http://127.0.0.1:* ws://localhost:* ws://127.0.0.1:*; "
    "frame-src 'self' blob:; "
    "object-src 'none'; "
    "base-uri 'self'; "
    "form-action 'self'";

// One extension and its type. Extensions are written in lower case because content_type_for
// lowercases the requested one before the lookup.
struct TypeEntry {
  std::string_view ext;
  std::string_view type;
};

constexpr TypeEntry kTypes[] = {
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"txt", "text/plain; charset=utf-8"},
    {"xml", "application/xml"},
    {"pdf", "application/pdf"},
    {"wasm", "application/wasm"},
};

// Builds a plain-text reply with the given status and appends a newline, so the message ends a
// line.
Response refusal(int status, std::string message) {
  return Response::text(status, std::move(message) + "\n");
}

// The request path as segments, or nothing when it tries to leave the folder
// or holds characters no file of the interface has.
std::optional<std::string> relative_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::string out;
  std::size_t start = 1;
  // Reads the segments between slashes, and the `<=` lets the last segment, which has no slash
  // after it, be read. Empty segments from doubled or trailing slashes are skipped, so "/aide//x/"
  // gives "aide/x". "/" gives an empty string, which serve treats as the root.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view seg = path.substr(start, slash - start);
    start = slash + 1;
    if (seg.empty()) continue;
    // A dot segment is refused outright rather than resolved, so "/a/../b" fails even though it
    // would stay inside.
    if (seg == "." || seg == "..") return std::nullopt;
    for (char ch : seg) {
      auto c = static_cast<unsigned char>(ch);
      // Control bytes, NUL included, and backslashes are refused, so a path can neither be cut
      // short nor use another separator.
      if (c < 0x20 || c == 0x7f || c == '\\') return std::nullopt;
    }
    if (!out.empty()) out.push_back('/');
    out.append(seg);
  }
  return out;
}

bool inside(const fs::path& root, const fs::path& p) {
  const std::string& r = root.native();
  const std::string& s = p.native();
  // True only when `p` lies strictly below `root`. The character after the prefix must be a
  // separator, so "/srv/dist2" is not inside "/srv/dist". When the root itself ends in '/', as "/"
  // does, the prefix already ends on one. A path equal to the root is not inside.
  return s.size() > r.size() && s.compare(0, r.size(), r) == 0 && (r.back() == '/' || s[r.size()] == '/');
}

}  // namespace

StaticFiles::StaticFiles(std::string root_dir, std::string head_extra)
    : root_(std::move(root_dir)), head_extra_(std::move(head_extra)) {}

std::string_view StaticFiles::content_security_policy() { return kPolicy; }

// Takes the last dot of the part after the last slash, lowercases the extension and scans the
// table. "assets/Logo.SVG" gives "image/svg+xml". A name with no dot or with an unknown extension
// gives application/octet-stream.
std::string_view StaticFiles::content_type_for(std::string_view file_name) {
  auto slash = file_name.rfind('/');
  std::string_view leaf = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  auto dot = leaf.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(leaf.substr(dot + 1));
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& t : kTypes) {
    if (t.ext == ext) return t.type;
  }
  return "application/octet-stream";
}

Response StaticFiles::serve(const Request& req) const {
  if (req.method != "GET" && req.method != "HEAD") {
    Response r = refusal(405, "Méthode non permise : l'interface se lit avec GET ou HEAD.");
    r.set_header("Allow", "GET, HEAD");
    return r;
  }
  std::error_code ec;
  // The root is canonicalised on each request, so a folder removed after start-up is noticed. An
  // empty root skips canonical and is refused on the next line.
  fs::path root = root_.empty() ? fs::path() : fs::canonical(root_, ec);
  if (root_.empty() || ec || !fs::is_directory(root, ec)) {
    return refusal(404, "Interface introuvable : le dossier de l'interface n'existe pas sur ce serveur.");
  }
  auto rel = relative_path(req.path);
  if (!rel) return refusal(400, "Chemin refusé : il doit rester dans le dossier de l'interface.");

  std::vector<std::string> candidates;
  if (rel->empty()) {
    candidates = {"index.html"};
  } else {
    // The order matters: the exact file, then the same path with .html, then the folder's index,
    // then the interface's index.html for client routes. "/factures" serves factures.html when it
    // exists, while "/devis/3f1c" falls through to index.html.
    candidates = {*rel, *rel + ".html", *rel + "/index.html", "index.html"};
  }
  for (const auto& candidate : candidates) {
    // Resolving links first keeps a link inside the folder from reaching out.
    fs::path p = fs::canonical(root / candidate, ec);
    // A missing candidate makes canonical fail and is skipped. So is one that resolves outside the
    // root or to something other than a regular file. In each case the loop moves on to the next
    // candidate.
    if (ec || !inside(root, p) || !fs::is_regular_file(p, ec)) continue;
    std::ifstream in(p, std::ios::binary);
    if (!in) continue;
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    struct stat st {};
    std::string etag;
    // The ETag joins size and modification time down to nanoseconds: a 35-byte file gives
    // "35-<seconds>.<nanoseconds>" in quotes. If stat fails, no ETag is sent and no 304 can
    // follow.
    if (::stat(p.c_str(), &st) == 0) {
      etag = "\"" + std::to_string(st.st_size) + "-" + std::to_string(st.st_mtim.tv_sec) + "." +
             std::to_string(st.st_mtim.tv_nsec) + "\"";
    }
    // The type comes from the candidate actually read, so a route that falls back to index.html is
    // served as HTML.
    std::string_view type = content_type_for(candidate);
    const bool html = type.substr(0, 9) == "text/html";
    if (html && !head_extra_.empty()) {
      auto head_end = body.find("</head>");
      // Only the first "</head>" gets the snippet, and a page without one is served unchanged.
      if (head_end != std::string::npos) body.insert(head_end, head_extra_);
    }
    Response r = Response::text(200, std::move(body), std::string(type));
    r.set_header("X-Content-Type-Options", "nosniff");
    if (html) r.set_header("Content-Security-Policy", std::string(kPolicy));
    // Files under /assets/ carry a content hash in their names.
    const bool hashed = !html && candidate.rfind("assets/", 0) == 0;
    // A missing asset falls back to index.html, which is HTML, so it never gets the year-long
    // immutable lifetime.
    r.set_header("Cache-Control", hashed ? "public, max-age=31536000, immutable" : "no-cache");
    if (!etag.empty()) {
      r.set_header("ETag", etag);
      // The request header must equal the ETag exactly, so a list of tags or a weak tag does not
      // match. The 304 keeps every header of the full reply but carries no body.
      if (req.header("if-none-match") == etag) {
        Response unchanged = Response::empty(304);
        unchanged.headers = r.headers;
        return unchanged;
      }
    }
    return r;
  }
  return refusal(404, "Page introuvable : l'interface n'a pas de fichier index.html.");
}

// Escapes the four characters that could end a double-quoted value or open markup. '&' is escaped
// too, so text such as "a&b" becomes "a&amp;b" and is never read as a reference.
std::string html_attribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out.push_back(c);
  }
  return out;
}

}  // namespace tolvane::server::http
