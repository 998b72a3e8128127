// window.*: what the page may read about its window, plus maximise, resize
// and centre (the start-up size check asks for the last two).
#include "services/services.h"

namespace tolvane::shell::services {

namespace {

// These give the JSON shapes the size and position queries reply with, e.g. size_of(1200, 800) is
// {"width":1200,"height":800}.
boost::json::object size_of(int width, int height) { return {{"width", width}, {"height", height}}; }
boost::json::object position_of(int x, int y) { return {{"x", x}, {"y", y}}; }

// Dark when either the GTK prefer-dark setting is on or the theme name ends in "-dark" or ":dark".
// For example, a theme named "Adwaita-dark" with the setting off still counts as dark.
// g_object_get hands back a copy of the string, hence the g_free.
bool prefers_dark(GtkWindow* window) {
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window));
  gboolean dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
  bool dark_theme = theme && (g_str_has_suffix(theme, "-dark") || g_str_has_suffix(theme, ":dark"));
  g_free(theme);
  return dark || dark_theme;
}

// Registers a command that ignores its arguments and always replies ok with the query's value for
// the captured window. The lambda holds the raw window pointer, so the window has to exist
// whenever the command runs.
void add_query(Commands& commands, const char* name, GtkWindow* window,
               boost::json::value (*query)(GtkWindow*)) {
  commands.add(name, [window, query](const boost::json::object&, Reply reply) { reply.ok(query(window)); });
}

}  // namespace

void register_window(Commands& commands, ServiceContext& ctx) {
  GtkWindow* w = ctx.window;
  add_query(commands, "window.title", w, [](GtkWindow* w) -> boost::json::value { return gtk_window_get_title(w); });
  add_query(commands, "window.theme", w,
            [](GtkWindow* w) -> boost::json::value { return prefers_dark(w) ? "dark" : "light"; });
  add_query(commands, "window.inner_size", w, [](GtkWindow* w) -> boost::json::value {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    return size_of(width, height);
  });
  add_query(commands, "window.outer_size", w, [](GtkWindow* w) -> boost::json::value {
    // Zero-initialised, so the reply is {0,0} while the window has no GdkWindow yet; the frame
    // extents include the decorations, unlike inner_size.
    GdkRectangle frame{};
    if (GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_frame_extents(g, &frame);
    return size_of(frame.width, frame.height);
  });
  add_query(commands, "window.inner_position", w, [](GtkWindow* w) -> boost::json::value {
    int x = 0, y = 0;
    // The origin of the GdkWindow is the screen position of the window's own area, whereas
    // outer_position asks GTK for the whole window; this one stays 0,0 before realisation.
    if (GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_origin(g, &x, &y);
    return position_of(x, y);
  });
  add_query(commands, "window.outer_position", w, [](GtkWindow* w) -> boost::json::value {
    int x = 0, y = 0;
    gtk_window_get_position(w, &x, &y);
    return position_of(x, y);
  });
  add_query(commands, "window.scale_factor", w,
            [](GtkWindow* w) -> boost::json::value { return gtk_widget_get_scale_factor(GTK_WIDGET(w)); });
  add_query(commands, "window.is_visible", w,
            [](GtkWindow* w) -> boost::json::value { return static_cast<bool>(gtk_widget_is_visible(GTK_WIDGET(w))); });
  add_query(commands, "window.is_focused", w,
            [](GtkWindow* w) -> boost::json::value { return static_cast<bool>(gtk_window_is_active(w)); });
  add_query(commands, "window.is_decorated", w,
            [](GtkWindow* w) -> boost::json::value { return static_cast<bool>(gtk_window_get_decorated(w)); });
  add_query(commands, "window.is_resizable", w,
            [](GtkWindow* w) -> boost::json::value { return static_cast<bool>(gtk_window_get_resizable(w)); });
  add_query(commands, "window.is_maximized", w,
            [](GtkWindow* w) -> boost::json::value { return static_cast<bool>(gtk_window_is_maximized(w)); });
  add_query(commands, "window.is_fullscreen", w, [](GtkWindow* w) -> boost::json::value {
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w));
    // Without a GdkWindow there is no state to read, so the answer is false.
    return g && (gdk_window_get_state(g) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  });
  commands.add("window.toggle_maximize", [w](const boost::json::object&, Reply reply) {
    // Reads the state at call time and asks for the opposite; the reply is sent right away, not
    // after the window manager has acted.
    if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
    else gtk_window_maximize(w);
    reply.ok();
  });
  commands.add("window.set_size", [w](const boost::json::object& args, Reply reply) {
    const boost::json::value* width = args.if_contains("width");
    const boost::json::value* height = args.if_contains("height");
    // Both fields must be present and be JSON numbers; a string such as "900" fails with the
    // message.
    if (!width || !height || !width->is_number() || !height->is_number()) return reply.fail("Taille invalide");
    // The minimum size still holds.
    int wd = std::max(900, static_cast<int>(width->to_number<double>()));
    // Fractions are cut by the int cast, and values below the floor are raised to it: {width:
    // 640.7, height: 700} resizes to 900 x 700.
    int ht = std::max(600, static_cast<int>(height->to_number<double>()));
    gtk_window_resize(w, wd, ht);
    reply.ok();
  });
  commands.add("window.center", [w](const boost::json::object&, Reply reply) {
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w));
    // The monitor is found through the realised GdkWindow, so before realisation, or when no
    // monitor matches, the command fails instead of moving the window.
    GdkMonitor* monitor = g ? gdk_display_get_monitor_at_window(gdk_window_get_display(g), g) : nullptr;
    if (!monitor) return reply.fail("Ecran introuvable");
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    // Centres within the work area, clamping each offset at 0 so a window larger than the area
    // sits at its top-left corner; with the area at x=0 and 1920 wide and a window 1000 wide, x =
    // 460.
    gtk_window_move(w, area.x + std::max(0, (area.width - width) / 2), area.y + std::max(0, (area.height - height) / 2));
    reply.ok();
  });
}

}  // namespace tolvane::shell::services
