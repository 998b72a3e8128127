// tolvane: the BRELANE window. The packed interface in a web view, its
// native services, the local store and the backend in the same process.
#include <glib-unix.h>
#include <malloc.h>
#include <sodium.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "app/backend_choice.h"
#include "app/identity.h"
#include "app/paths.h"
#include "app/script_dialogs.h"
#include "app/system_theme.h"
#include "app/test_probe.h"
#include "bridge/bridge.h"
#include "bridge/commands.h"
#include "bridge/events.h"
#include "bridge/key.h"
#include "pack/pack.h"
#include "serving/policy.h"
#include "serving/scheme.h"
#include "services/link_rule.h"
#include "services/services.h"
#include "store/local_store.h"
#include "update/commands/update_commands.h"

using namespace tolvane::shell;

namespace {

constexpr const char* kPageOrigin = "tolvane://app";
bool g_started = false;

// A new window asked by the page (window.open, a "_blank" link the link
// rule left alone): links by the opener's rule go to the user's browser.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && services::is_openable_link(uri)) g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  std::fprintf(stderr, "%s : le moteur web s'est arrete (%d)\n",
               g_started ? "tolvane" : "Erreur au démarrage de Tolvane", static_cast<int>(reason));
  std::exit(1);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_started = true;
  // Hand back the heap pages freed while the backend and the page started.
  malloc_trim(0);
}

int run(int argc, char** argv) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium n'a pas pu demarrer");
  // 1. The key every request of the page carries.
  std::string key = bridge::new_bridge_key();
  // The window draws with cairo only: GTK need not load the GL driver (and
  // its threads) at start. Unset again so that no child inherits it.
  bool no_gl = !g_getenv("GDK_GL");
  if (no_gl) g_setenv("GDK_GL", "disable", TRUE);
  bool display = gtk_init_check(&argc, &argv);
  if (no_gl) g_unsetenv("GDK_GL");
  if (!display) throw std::runtime_error("aucun affichage graphique (DISPLAY)");
  follow_system_theme();

  std::string folder = user_data_folder();
  // The backend opens its database while the window is being built.
  BackendChoice backend(folder + "/backend", kPageOrigin);

  // 2. The store's migration, registered before anything is opened.
  store::LocalStore local_store(folder);
  local_store.add_migration("sqlite:brelane.db", store::initial_schema());

  const pack::Pack& pack = pack::interface_pack();
  if (!pack.find("/index.html")) throw std::runtime_error("interface absente de l'executable");

  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (folder + "/webview").c_str(), "base-cache-directory", user_cache_folder().c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // The web process in bubblewrap; a container without user namespaces
  // (tests as root) turns it off with TOLVANE_WEBKIT_SANDBOX=0.
  const char* sandbox = std::getenv("TOLVANE_WEBKIT_SANDBOX");
  webkit_web_context_set_sandbox_enabled(context, !(sandbox && std::string(sandbox) == "0"));
  // One page application from memory: no page cache, small resource caches.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  serving::PageSettings page;
  bool page_ready = false;
  serving::register_interface_scheme(context, pack, [&]() -> const serving::PageSettings& {
    if (!page_ready) {
      backend::Address address = backend.address();
      page.backend_url = address.url;
      page.anon_key = address.anon_key;
      page.bridge_key = key;
      if (!backend.embedded())
        page.connect = {serving::origin_of(address.url), serving::origin_of(address.url, true)};
      page_ready = true;
    }
    return page;
  });

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GtkWidget* view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                   "user-content-manager", content, nullptr));
  auto* view = WEBKIT_WEB_VIEW(view_widget);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Forms and lists draw well on the CPU; without GPU compositing the web
  // process starts sooner and holds about 90 MB less.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  const char* probe = std::getenv("TOLVANE_TEST_PROBE");
  if (probe && *probe) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kProductName);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GdkGeometry minimum{};
  minimum.min_width = 900;
  minimum.min_height = 600;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_wmclass(GTK_WINDOW(window), "tolvane", kProductName);
  gtk_container_add(GTK_CONTAINER(window), view_widget);

  // Native services, in their order: updater, link opener, dialogs, files.
  Commands commands;
  services::SavedPaths saved;
  services::ServiceContext ctx{GTK_WINDOW(window), saved, std::getenv("TOLVANE_TEST_SAVE_ANSWER")};
  Events events(view);
  tolvane::update::register_update_commands(commands, events);
  services::register_opener(commands, ctx);
  services::register_dialogs(commands, ctx);
  services::register_files(commands, ctx);
  services::register_window(commands, ctx);
  services::register_app(commands);
  Bridge bridge(view, content, key, std::string(kPageOrigin) + "/", commands);

  use_native_script_dialogs(view, GTK_WINDOW(window));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  if (probe && *probe) install_test_probe(view, probe);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // A polite stop closes the window like the user would.
  auto close_window = +[](gpointer w) -> gboolean {
    gtk_window_close(GTK_WINDOW(w));
    return G_SOURCE_CONTINUE;
  };
  g_unix_signal_add(SIGTERM, close_window, window);
  g_unix_signal_add(SIGINT, close_window, window);

  gtk_widget_show_all(window);
  // The web process starts while the backend finishes opening; a backend
  // that cannot start stops the start here.
  webkit_web_view_load_uri(view, serving::kStartUri);
  backend.address();
  local_store.open("sqlite:brelane.db");

  gtk_main();
  backend.stop();
  g_object_unref(content);
  g_object_unref(context);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Erreur au démarrage de Tolvane : %s\n", e.what());
    return 1;
  }
}
