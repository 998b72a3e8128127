/*
 * Sends one GET or form-encoded POST through a new libcurl easy handle on each call. Both public
 * functions go through perform, which sets the shared options: the scheme allow-list, no
 * redirects, timeouts, a JSON Accept header and a size-capped body sink. perform then runs a
 * caller-supplied callback that adds method-specific options before the transfer starts.
 * Library-wide init runs once per process. A failed transfer, including an oversized body, becomes
 * OutboundError; any HTTP status that arrives is returned in the reply.
 */
#include "auth/outbound_http.h"

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <mutex>

#include "auth/redirects.h"

namespace tolvane::server::auth {

namespace {

struct Sink {
  std::string body;
  std::size_t limit = 0;
  bool overflow = false;
};

// libcurl write callback. Returning anything other than n makes curl_easy_perform fail. Example:
// limit 1024 with 1000 bytes held and a 100-byte chunk gives 1100 > 1024, so nothing is appended
// and overflow is set.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  if (sink->body.size() + n > sink->limit) {
    sink->overflow = true;
    return 0;  // aborts the transfer
  }
  sink->body.append(data, n);
  return n;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// configure runs after the shared options, so it can override any of them. Memory that its options
// point to must outlive curl_easy_perform, which holds for the header list here and the POST body
// in http_post_form's frame.
OutboundReply perform(const std::string& url, const OutboundOptions& options,
                      const std::function<void(CURL*)>& configure) {
  global_init();
  std::unique_ptr<CURL, EasyFree> curl(curl_easy_init());
  if (!curl) throw OutboundError("libcurl could not start");
  Sink sink;
  sink.limit = options.max_body_bytes;
  std::unique_ptr<curl_slist, ListFree> headers(curl_slist_append(nullptr, "Accept: application/json"));
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, options.allow_http ? "http,https" : "https");
  // A 3xx answer is returned as it is, with its status, instead of being followed to another host.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for DNS timeouts
  curl_easy_setopt(c, CURLOPT_TIMEOUT, options.timeout_seconds);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.timeout_seconds);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "tolvane-server");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  configure(c);
  CURLcode rc = curl_easy_perform(c);
  // Checked before rc because the aborted write also makes rc an error; checking rc first would
  // give curl's generic write-error message instead.
  if (sink.overflow) throw OutboundError("answer of " + origin_of(url) + " is too large");
  if (rc != CURLE_OK) throw OutboundError(origin_of(url) + ": " + curl_easy_strerror(rc));
  OutboundReply reply;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  reply.body = std::move(sink.body);
  return reply;
}

// Percent-encodes through curl. A null result from curl_easy_escape yields an empty string rather
// than throwing.
std::string escape(CURL* c, const std::string& s) {
  std::unique_ptr<char, decltype(&curl_free)> e(curl_easy_escape(c, s.data(), static_cast<int>(s.size())), curl_free);
  return e ? std::string(e.get()) : std::string();
}

}  // namespace

OutboundReply http_get(const std::string& url, const OutboundOptions& options) {
  return perform(url, options, [](CURL* c) { curl_easy_setopt(c, CURLOPT_HTTPGET, 1L); });
}

OutboundReply http_post_form(const std::string& url, const FormFields& fields, const std::string& basic_user,
                             const std::string& basic_password, const OutboundOptions& options) {
  std::string body;
  return perform(url, options, [&](CURL* c) {
    // Builds k=v&k=v in the vector's order and keeps duplicate keys. Encoding happens here because
    // curl_easy_escape needs the handle.
    for (const auto& [k, v] : fields) body += (body.empty() ? "" : "&") + escape(c, k) + "=" + escape(c, v);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    if (!basic_user.empty()) {
      // RFC 6749 2.3.1: the id and secret are form-encoded before Basic.
      curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
      // libcurl copies string options when they are set, so the temporary returned by escape may
      // die at the end of this statement.
      curl_easy_setopt(c, CURLOPT_USERNAME, escape(c, basic_user).c_str());
      curl_easy_setopt(c, CURLOPT_PASSWORD, escape(c, basic_password).c_str());
    }
  });
}

}  // namespace tolvane::server::auth
