/*
 * Turns GTK's dark-theme preference on when the desktop's interface settings ask for a dark colour
 * scheme.
 */
#include "app/system_theme.h"

#include <gtk/gtk.h>

#include <cstring>

namespace tolvane::shell {

void follow_system_theme() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // The schema and its key are looked up first because GSettings treats a missing schema or key as
  // a programmer error and aborts the process.
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr;
  if (!schema) return;
  bool has_key = g_settings_schema_has_key(schema, "color-scheme");
  g_settings_schema_unref(schema);
  if (!has_key) return;
  GSettings* settings = g_settings_new("org.gnome.desktop.interface");
  gchar* scheme = g_settings_get_string(settings, "color-scheme");
  bool dark = scheme && std::strcmp(scheme, "prefer-dark") == 0;
  g_free(scheme);
  g_object_unref(settings);
  if (dark) g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
}

}  // namespace tolvane::shell
