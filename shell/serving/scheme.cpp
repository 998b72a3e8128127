/*
 * Connects the web view's custom scheme to serve_path. Each request's path is unescaped and served
 * from the pack, using settings fetched at that moment. The result becomes a WebKit response
 * carrying the content type, nosniff, and the content-security policy when there is one. The pack
 * pointer and the settings callback live in a heap block owned by the web context, which deletes
 * it through the destroy callback.
 */
#include "serving/scheme.h"

#include <libsoup/soup.h>

#include <exception>
#include <string>

namespace tolvane::shell::serving {

namespace {

// Passed to every request as user data; it holds only a pointer to the pack, so the pack must
// outlive the context.
struct SchemeData {
  const pack::Pack* pack;
  std::function<const PageSettings&()> settings;
};

void answer(WebKitURISchemeRequest* request, gpointer data) {
  auto* d = static_cast<SchemeData*>(data);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  // Percent escapes are decoded, e.g. "/a%20b" becomes "/a b"; a missing path, or a NULL from
  // decoding, falls back to "/".
  char* path = g_uri_unescape_string(raw_path ? raw_path : "/", nullptr);
  Served served;
  // Any std::exception from serving ends the request with a G_IO_ERROR carrying its message,
  // instead of leaving this C callback.
  try {
    served = serve_path(*d->pack, path ? path : "/", d->settings());
  } catch (const std::exception& e) {
    g_free(path);
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, e.what());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  g_free(path);

  // The body moves to the heap and GBytes takes it with a delete callback, so the bytes are not
  // copied and live as long as the stream needs them.
  auto* body = new std::string(std::move(served.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  // WebKit gets the bare MIME type, e.g. text/html from "text/html; charset=utf-8", while the full
  // value with the charset goes into the headers.
  std::string mime = served.content_type.substr(0, served.content_type.find(';'));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(served.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", served.content_type.c_str());
  if (!served.policy.empty()) soup_message_headers_replace(headers, "Content-Security-Policy", served.policy.c_str());
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The local references are dropped only after the request has been finished with the response.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_interface_scheme(WebKitWebContext* context, const pack::Pack& pack,
                               std::function<const PageSettings&()> settings) {
  auto* data = new SchemeData{&pack, std::move(settings)};
  webkit_web_context_register_uri_scheme(context, kScheme, answer, data,
                                         [](gpointer p) { delete static_cast<SchemeData*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // A secure origin of its own: storage, crypto and fetch behave as on https.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace tolvane::shell::serving
