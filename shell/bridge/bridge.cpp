/*
 * Receives the page's messages on the handler named tolvane and answers each through a Reply.
 * handle refuses a message unless the view shows a page under origin_prefix_, the message is a
 * JSON object, its key equals the per-start key and its cmd is a string. The answer, refusal or
 * result, goes back through the same Reply.
 */
#include "bridge/bridge.h"

#include <sodium.h>

#include <boost/json/parse.hpp>

#include "app/main_thread.h"

namespace tolvane::shell {

namespace {

// Takes a reference on the reply and the context so both outlive handle's return. The sink may run
// on any thread, so it posts to the main thread, parses ok text as JSON into a JS value, and then
// drops both references.
Reply reply_to(WebKitScriptMessageReply* reply, JSCContext* context) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  return Reply([reply, context](bool ok, std::string text) {
    run_on_main([reply, context, ok, text] {
      if (ok) {
        JSCValue* value = jsc_value_new_from_json(context, text.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(reply, text.c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  });
}

// Sizes are compared first because sodium_memcmp needs equal lengths; equal-sized keys are then
// compared in time that does not depend on where they differ.
bool same_key(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

Bridge::Bridge(WebKitWebView* view, WebKitUserContentManager* content, std::string key, std::string origin_prefix,
               const Commands& commands)
    : view_(view), key_(std::move(key)), origin_prefix_(std::move(origin_prefix)), commands_(commands) {
  g_signal_connect(content, "script-message-with-reply-received::tolvane", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "tolvane", nullptr);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer self) {
  static_cast<Bridge*>(self)->handle(message, reply);
  return TRUE;
}

void Bridge::handle(JSCValue* message, WebKitScriptMessageReply* raw_reply) const {
  Reply reply = reply_to(raw_reply, jsc_value_get_context(message));
  // Only the packed interface reaches the services, never a page the view
  // was navigated to.
  const char* uri = webkit_web_view_get_uri(view_);
  if (!uri || std::string_view(uri).rfind(origin_prefix_, 0) != 0) return reply.fail("Requete refusee : page inconnue");

  // Non-object messages, and JSON that fails to parse, leave parsed null, so the key check below
  // refuses them.
  char* json = jsc_value_is_object(message) ? jsc_value_to_json(message, 0) : nullptr;
  boost::json::value parsed;
  if (json) {
    boost::system::error_code ec;
    parsed = boost::json::parse(json, ec);
    g_free(json);
    if (ec) parsed = nullptr;
  }
  const boost::json::object* request = parsed.if_object();
  const boost::json::string* key = request && request->contains("key") ? request->at("key").if_string() : nullptr;
  if (!key || !same_key(std::string(*key), key_)) return reply.fail("Requete refusee : cle du pont absente ou invalide");
  const boost::json::string* cmd = request->contains("cmd") ? request->at("cmd").if_string() : nullptr;
  if (!cmd) return reply.fail("Requete refusee : commande absente");
  static const boost::json::object no_args;
  // A missing args becomes the static empty object, which outlives the call; args of any other
  // JSON type is refused.
  const boost::json::object* args = request->contains("args") ? request->at("args").if_object() : &no_args;
  if (!args) return reply.fail("Requete refusee : arguments invalides");
  commands_.call(std::string(*cmd), *args, reply);
}

}  // namespace tolvane::shell
