// The page's requests to the native services: one script message handler
// with replies, each request checked for the per-start key.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "bridge/commands.h"

namespace tolvane::shell {

class Bridge {
 public:
  // `view` shows pages of `origin_prefix` ("tolvane://app/"); requests from
  // any other page are refused.
  Bridge(WebKitWebView* view, WebKitUserContentManager* content, std::string key, std::string origin_prefix,
         const Commands& commands);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  void handle(JSCValue* message, WebKitScriptMessageReply* reply) const;

  WebKitWebView* view_;
  std::string key_;
  std::string origin_prefix_;
  const Commands& commands_;
};

}  // namespace tolvane::shell
