/*
 * Builds the answer for a path inside the packed interface: the file's bytes and its content type.
 * HTML pages also get extra handling. Each one gets a fresh nonce and a content-security policy
 * built from that nonce and the pack's script hashes. A head fragment holding the backend address,
 * the anonymous key and the bridge script is placed ahead of the page's own tags.
 */
#include "serving/page.h"

#include <algorithm>
#include <cctype>

#include "bridge/bridge_script.h"
#include "http/static_files.h"
#include "serving/policy.h"

namespace tolvane::shell::serving {

std::string insert_into_head(std::string_view html, std::string_view extra) {
  // A lower-cased copy makes the tag search case-insensitive; tolower works byte by byte, so every
  // position in the copy is the same position in html.
  std::string lower(html);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::size_t at = 0;
  for (std::size_t pos = lower.find("<head"); pos != std::string::npos; pos = lower.find("<head", pos + 1)) {
    char next = pos + 5 < lower.size() ? lower[pos + 5] : '\0';
    // Only "<head" followed by '>' or whitespace counts, so "<header>" is skipped and the search
    // moves on to the next match.
    if (next != '>' && next != ' ' && next != '\t' && next != '\n' && next != '\r') continue;
    auto close = lower.find('>', pos);
    // If the tag never closes, at stays 0 and the fragment lands at the very start, the same as
    // when no head tag is found.
    if (close != std::string::npos) at = close + 1;
    break;
  }
  std::string out(html.substr(0, at));
  out += extra;
  out += html.substr(at);
  return out;
}

Served serve_path(const pack::Pack& pack, std::string_view path, const PageSettings& settings) {
  Served out;
  const pack::PackedFile* file = pack.resolve(path);
  if (!file) {
    out.status = 404;
    out.content_type = "text/plain; charset=utf-8";
    out.body = "Introuvable";
    return out;
  }
  out.content_type = std::string(server::http::StaticFiles::content_type_for(file->path));
  out.body = pack::decompress(*file);
  // Only responses typed text/html get the nonce, the policy and the injected head; other files
  // keep an empty policy and their bytes unchanged.
  if (out.content_type.rfind("text/html", 0) == 0) {
    std::string nonce = new_nonce();
    PolicySources sources{pack.script_hashes(), nonce, settings.connect};
    out.policy = content_security_policy(sources);
    // Values are escaped for the attribute, so a quote in the key becomes &quot;. The script runs
    // only because its nonce is granted by the policy issued with this same response.
    std::string head = "<meta name=\"tolvane-backend-url\" content=\"" + server::http::html_attribute(settings.backend_url) + "\">" +
                       "<meta name=\"tolvane-anon-key\" content=\"" + server::http::html_attribute(settings.anon_key) + "\">" +
                       "<script nonce=\"" + nonce + "\">" + bridge_script(settings.bridge_key) + "</script>";
    out.body = insert_into_head(out.body, head);
  }
  return out;
}

}  // namespace tolvane::shell::serving
