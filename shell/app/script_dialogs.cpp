/*
 * Handles the web view's script-dialog signal: alerts and confirms become GTK message dialogs over
 * the window, and returning TRUE tells WebKit the dialog is taken care of, while other kinds
 * return FALSE and keep WebKit's own handling.
 */
#include "app/script_dialogs.h"

namespace tolvane::shell {

namespace {

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer parent) {
  auto type = webkit_script_dialog_get_dialog_type(dialog);
  const char* text = webkit_script_dialog_get_message(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_ALERT) {
    // Not modal and shown without waiting, so the page goes on at once; the response handler
    // destroys the box.
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(parent), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                            GTK_BUTTONS_OK, "%s", text);
    gtk_window_set_title(GTK_WINDOW(box), "BRELANE");
    g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(box);
    return TRUE;
  }
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
    // Held past this handler's return, since the answer comes later; the response callback sets
    // the result, closes the script dialog and drops this reference.
    webkit_script_dialog_ref(dialog);
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(parent), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                            GTK_BUTTONS_NONE, "%s", text);
    gtk_window_set_title(GTK_WINDOW(box), "BRELANE");
    gtk_dialog_add_buttons(GTK_DIALOG(box), "_Annuler", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
    g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                       auto* script_dialog = static_cast<WebKitScriptDialog*>(data);
                       webkit_script_dialog_confirm_set_confirmed(script_dialog, response == GTK_RESPONSE_OK);
                       webkit_script_dialog_close(script_dialog);
                       webkit_script_dialog_unref(script_dialog);
                       gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     dialog);
    gtk_widget_show(box);
    return TRUE;
  }
  return FALSE;  // prompt and leave-page questions: the web view's own
}

}  // namespace

void use_native_script_dialogs(WebKitWebView* view, GtkWindow* parent) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), parent);
}

}  // namespace tolvane::shell
