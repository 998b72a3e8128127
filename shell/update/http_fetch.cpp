/*
 * Fetches the manifest and the packages over HTTP with libcurl, after check_fetchable_url has
 * accepted the address. make_handle sets up a handle shared by both paths: it follows redirects to
 * HTTPS only, ends stalled transfers and applies a size limit. fetch_text collects the body in
 * memory through write_text. download_file streams the body into a new owner-only file through
 * write_file, sending Started, Progress and Finished events to the listener. libcurl's callbacks
 * cannot throw, so they record a reason in the sink and return 0 to stop the transfer, and
 * download_file turns that reason into the error it throws.
 */
#include "http_fetch.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "update_error.h"

namespace tolvane::update {
namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct PartDeleter {
  void operator()(char* part) const { curl_free(part); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

CurlHandle make_handle(const std::string& url, std::uint64_t limit) {
  static std::once_flag once;
  // libcurl's global setup runs once per process, even when fetches start on several threads at
  // once.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  check_fetchable_url(url);
  CurlHandle curl(curl_easy_init());
  if (!curl) throw UpdateError("libcurl ne peut pas démarrer");
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // Only the first address was checked by check_fetchable_url; any redirect has to be HTTPS, so a
  // redirect can never lead to plain HTTP, not even on the loopback interface.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // NOSIGNAL keeps libcurl from using signals for its timeouts, which multithreaded programs need.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
  // A stalled transfer ends after a minute without a byte.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  // This limit makes libcurl refuse a body whose announced size is too large; the sinks also count
  // the bytes, which covers bodies whose size is not announced.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "tolvane-updater");
  return curl;
}

void perform(CURL* curl, const std::string& url, const char* error_buffer) {
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // Success needs both a completed transfer and a 2xx status, so a completed transfer with status
  // 404 is still an error.
  if (code == CURLE_OK && status >= 200 && status < 300) return;
  if (code == CURLE_OK || code == CURLE_HTTP_RETURNED_ERROR) {
    throw UpdateError("HTTP " + std::to_string(status) + " pour " + url);
  }
  if (code == CURLE_PARTIAL_FILE) throw UpdateError("téléchargement incomplet : " + url);
  if (code == CURLE_FILESIZE_EXCEEDED) throw UpdateError("fichier trop grand : " + url);
  // A write callback that returned 0 ends up here as a write error, and download_file then
  // replaces this text with the sink's own reason.
  std::string detail = error_buffer != nullptr && error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
  throw UpdateError("téléchargement impossible (" + detail + ") : " + url);
}

struct TextSink {
  std::string body;
  std::uint64_t limit = 0;
};

size_t write_text(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<TextSink*>(user);
  size_t length = size * count;
  // The check runs before appending, so the body never grows past limit bytes; returning a count
  // other than length makes libcurl stop with a write error.
  if (sink->body.size() + length > sink->limit) return 0;  // aborts the transfer
  sink->body.append(data, length);
  return length;
}

// Shared between download_file and the write callback through WRITEDATA. failure holds the reason
// a callback stopped the transfer, and started makes sure Started is sent only once.
struct FileSink {
  int fd = -1;
  CURL* curl = nullptr;
  const ProgressListener* listener = nullptr;
  std::uint64_t received = 0;
  std::uint64_t limit = 0;
  bool started = false;
  std::string failure;
};

// Listeners run inside libcurl's callbacks, where nothing may throw through.
bool notify(FileSink& sink, const ProgressEvent& event) {
  // An empty listener is never called, and the transfer goes on.
  if (!*sink.listener) return true;
  try {
    (*sink.listener)(event);
    return true;
  } catch (...) {
    sink.failure = "suivi du téléchargement interrompu";
    return false;
  }
}

bool announce_start(FileSink& sink) {
  if (sink.started) return true;
  sink.started = true;
  curl_off_t length = -1;
  // The length is -1 when the server announced none, and the event's content_length is then left
  // unset.
  curl_easy_getinfo(sink.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  ProgressEvent event;
  event.kind = ProgressEvent::Kind::Started;
  if (length >= 0) event.content_length = static_cast<std::uint64_t>(length);
  return notify(sink, event);
}

size_t write_file(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  size_t length = size * count;
  // With 10 bytes received, a 6-byte chunk and a limit of 15, 16 > 15, so the chunk is refused
  // before any of it is written.
  if (sink->received + length > sink->limit) {
    sink->failure = "fichier trop grand";
    return 0;
  }
  // Started goes out when the first chunk arrives, because only then are the response headers, and
  // so the content length, known.
  if (!announce_start(*sink)) return 0;
  size_t written = 0;
  // write may store only part of the chunk, or be cut short by a signal, so it is called again
  // until every byte is on disk.
  while (written < length) {
    ssize_t n = ::write(sink->fd, data + written, length - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      sink->failure = "écriture du paquet impossible";
      return 0;
    }
    written += static_cast<size_t>(n);
  }
  sink->received += length;
  ProgressEvent event;
  event.kind = ProgressEvent::Kind::Progress;
  event.chunk_length = length;
  return notify(*sink, event) ? length : 0;
}

}  // namespace

void check_fetchable_url(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    throw UpdateError("adresse de mise à jour invalide : " + url);
  }
  char* scheme_part = nullptr;
  char* host_part = nullptr;
  curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme_part, 0);
  curl_url_get(parsed.get(), CURLUPART_HOST, &host_part, 0);
  std::unique_ptr<char, PartDeleter> scheme(scheme_part), host(host_part);
  std::string s = scheme ? scheme.get() : "";
  std::string h = host ? host.get() : "";
  if (s == "https") return;
  in_addr ipv4{};
  bool loopback = h == "localhost" || h == "[::1]" ||
                  (::inet_pton(AF_INET, h.c_str(), &ipv4) == 1 && (ntohl(ipv4.s_addr) >> 24) == 127);
  if (s == "http" && loopback) return;
  throw UpdateError("adresse de mise à jour refusée (HTTPS exigé) : " + url);
}

std::string fetch_text(const std::string& url, std::uint64_t limit) {
  CurlHandle curl = make_handle(url, limit);
  char error_buffer[CURL_ERROR_SIZE] = "";
  TextSink sink;
  sink.limit = limit;
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write_text);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  perform(curl.get(), url, error_buffer);
  return sink.body;
}

void download_file(const std::string& url, const std::filesystem::path& target, std::uint64_t limit,
                   const ProgressListener& listener) {
  CurlHandle curl = make_handle(url, limit);
  char error_buffer[CURL_ERROR_SIZE] = "";
  FileSink sink;
  // O_EXCL refuses a target that already exists, and O_NOFOLLOW refuses one that is a symbolic
  // link; the file gets mode 0600.
  sink.fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (sink.fd < 0) throw UpdateError("impossible de créer " + target.string());
  sink.curl = curl.get();
  sink.listener = &listener;
  sink.limit = limit;
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write_file);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  try {
    perform(curl.get(), url, error_buffer);
  } catch (const UpdateError& error) {
    ::close(sink.fd);
    // A reason recorded by a callback (size, disk write or listener) replaces libcurl's more
    // generic write error.
    if (!sink.failure.empty()) throw UpdateError(sink.failure + " : " + url);
    throw;
  }
  // fsync runs before close, and a failure of either one fails the download, so a package is
  // reported as complete only once it is on disk.
  bool synced = ::fsync(sink.fd) == 0;
  bool closed = ::close(sink.fd) == 0;
  if (!synced || !closed) throw UpdateError("écriture du paquet impossible : " + target.string());
  // An empty body never calls write_file, so Started is sent here in that case, and Finished
  // always comes after it.
  announce_start(sink);
  ProgressEvent finished;
  finished.kind = ProgressEvent::Kind::Finished;
  if (listener) listener(finished);
}

}  // namespace tolvane::update
