// dialog.*: native message, question and file dialogs over the window.
#include <string>

#include "services/services.h"

namespace tolvane::shell::services {

namespace {

// A missing or non-string argument gives the fallback: text_arg({"title": 3}, "title", "x")
// returns x.
std::string text_arg(const boost::json::object& args, const char* name, const char* fallback = "") {
  const boost::json::value* v = args.if_contains(name);
  return v && v->is_string() ? std::string(v->as_string()) : fallback;
}

// Any kind other than warning or error, including a missing one, shows an information dialog.
GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

// A yes/no or ok/cancel question; the reply carries the answer.
void ask(GtkWindow* parent, const boost::json::object& args, Reply reply, const char* yes, const char* no) {
  // The message goes in as the argument of %s, so a % in the page's text is not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                             text_arg(args, "message").c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), text_arg(args, "title", "BRELANE").c_str());
  // The no button is added first and the yes button second; the response codes, not the order,
  // decide the answer.
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), no, GTK_RESPONSE_NO, yes, GTK_RESPONSE_YES, nullptr);
  // The C callback outlives this function, so the Reply is moved to the heap; the destroy notify
  // frees it when the handler is disconnected as the dialog is destroyed.
  auto* held = new Reply(std::move(reply));
  g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                          // Any response other than yes, including closing the window, answers
                          // false.
                          static_cast<Reply*>(data)->ok(response == GTK_RESPONSE_YES);
                          gtk_widget_destroy(GTK_WIDGET(d));
                        }),
                        held, [](gpointer data, GClosure*) { delete static_cast<Reply*>(data); }, GConnectFlags(0));
  gtk_widget_show(dialog);
}

void add_filters(GtkFileChooser* chooser, const boost::json::object& args) {
  const boost::json::value* filters = args.if_contains("filters");
  if (!filters || !filters->is_array()) return;
  for (const auto& f : filters->as_array()) {
    if (!f.is_object()) continue;
    const auto& o = f.as_object();
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_arg(o, "name").c_str());
    if (const boost::json::value* exts = o.if_contains("extensions"); exts && exts->is_array())
      for (const auto& e : exts->as_array())
        if (e.is_string()) {
          std::string ext(e.as_string());
          gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
          // Each extension is matched as given and upper-cased: pdf adds *.pdf and *.PDF.
          for (auto& c : ext) c = static_cast<char>(g_ascii_toupper(c));
          gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
        }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Everything the response callback needs, allocated once per call and deleted by that callback.
struct ChooserCall {
  Reply reply;
  SavedPaths* remember;  // null for the open dialog
};

void choose(GtkWindow* parent, GtkFileChooserAction action, const boost::json::object& args, Reply reply,
            SavedPaths* remember) {
  bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(save ? "Enregistrer" : "Ouvrir", parent, action,
                                                              save ? "_Enregistrer" : "_Ouvrir", "_Annuler");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto* fc = GTK_FILE_CHOOSER(chooser);
  add_filters(fc, args);
  std::string default_path = text_arg(args, "defaultPath");
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    // Only an absolute default path sets the start folder: /tmp/devis.pdf opens /tmp and proposes
    // devis.pdf, while an empty one proposes document.pdf.
    if (!default_path.empty() && default_path[0] == '/') {
      char* dir = g_path_get_dirname(default_path.c_str());
      gtk_file_chooser_set_current_folder(fc, dir);
      g_free(dir);
    }
    char* base = g_path_get_basename(default_path.empty() ? "document.pdf" : default_path.c_str());
    gtk_file_chooser_set_current_name(fc, base);
    g_free(base);
  }
  auto* call = new ChooserCall{std::move(reply), remember};
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     auto* c = static_cast<ChooserCall*>(data);
                     // Only an accepted dialog yields a file name; cancelling answers null.
                     char* file = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))
                                                                  : nullptr;
                     if (file) {
                       // The path is remembered before the page hears it, so the fs.write_file it
                       // sends next finds the path allowed.
                       if (c->remember) c->remember->remember(file);
                       c->reply.ok(boost::json::value(file));
                       g_free(file);
                     } else {
                       c->reply.ok(nullptr);
                     }
                     delete c;
                     // Drops the reference taken by gtk_file_chooser_native_new.
                     g_object_unref(d);
                   }),
                   call);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

// Every handler keeps a reference to ctx, which must therefore outlive commands.
void register_dialogs(Commands& commands, ServiceContext& ctx) {
  // Shown without waiting, like the page's alert.
  commands.add("dialog.message", [&ctx](const boost::json::object& args, Reply reply) {
    GtkWidget* dialog = gtk_message_dialog_new(ctx.window, GTK_DIALOG_DESTROY_WITH_PARENT,
                                               message_type(text_arg(args, "kind")), GTK_BUTTONS_OK, "%s",
                                               text_arg(args, "message").c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), text_arg(args, "title", "BRELANE").c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
    reply.ok();
  });
  commands.add("dialog.ask", [&ctx](const boost::json::object& args, Reply reply) {
    ask(ctx.window, args, std::move(reply), "_Oui", "_Non");
  });
  commands.add("dialog.confirm", [&ctx](const boost::json::object& args, Reply reply) {
    ask(ctx.window, args, std::move(reply), "_OK", "_Annuler");
  });
  commands.add("dialog.open", [&ctx](const boost::json::object& args, Reply reply) {
    choose(ctx.window, GTK_FILE_CHOOSER_ACTION_OPEN, args, std::move(reply), nullptr);
  });
  commands.add("dialog.save", [&ctx](const boost::json::object& args, Reply reply) {
    // With save_answer set, no dialog appears: an empty answer acts as cancel, and any other is
    // remembered and returned, though remember keeps it only if it is absolute.
    if (ctx.save_answer) {
      std::string answer = ctx.save_answer;
      if (answer.empty()) return reply.ok(nullptr);
      ctx.saved.remember(answer);
      return reply.ok(boost::json::value(answer));
    }
    choose(ctx.window, GTK_FILE_CHOOSER_ACTION_SAVE, args, std::move(reply), &ctx.saved);
  });
}

}  // namespace tolvane::shell::services
