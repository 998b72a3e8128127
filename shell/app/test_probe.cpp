/*
 * Runs the script from the probe file in the page after each finished load and prints its JSON
 * result, or an error object, as one line on stdout.
 */
#include "app/test_probe.h"

#include <cstdio>
#include <string>

namespace tolvane::shell {

namespace {

void print_result(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    // Only a fixed message goes into the printed line so it stays valid JSON; the error's own text
    // goes to stderr.
    std::printf("tolvane-probe {\"error\":\"%s\"}\n", error ? "probe failed" : "no value");
    if (error) std::fprintf(stderr, "tolvane: probe: %s\n", error->message);
    g_clear_error(&error);
  } else {
    char* json = jsc_value_to_json(value, 0);
    std::printf("tolvane-probe %s\n", json ? json : "null");
    g_free(json);
    g_object_unref(value);
  }
  std::fflush(stdout);
}

void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer body) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(view, static_cast<const char*>(body), -1, nullptr, nullptr, nullptr,
                                                 nullptr, print_result, nullptr);
}

}  // namespace

void install_test_probe(WebKitWebView* view, const char* probe_file) {
  gchar* body = nullptr;
  if (!g_file_get_contents(probe_file, &body, nullptr, nullptr)) {
    std::fprintf(stderr, "tolvane: probe file %s unreadable\n", probe_file);
    return;
  }
  // The file's text lives as long as the handler and is freed by the destroy notifier once it is
  // disconnected; an unreadable file leaves no handler at all.
  g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load), body, [](gpointer p, GClosure*) { g_free(p); },
                        GConnectFlags(0));
}

}  // namespace tolvane::shell
