// The HTML of a message body, reduced to what the e-mail dialog writes:
// paragraphs and line breaks around plain text. Whatever an account sends,
// the mail we hand out carries no script, style, image, form or link of its
// choosing.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::server::mail {

// <p>, </p> and <br/> (attributes dropped) and escaped text. Elements whose
// content is never text (script, style, head, template, …) go with their
// content; any other element is dropped and its text kept. Character
// references are kept when well formed; a lone '&', '<' or '>' is escaped.
std::string clean_html_body(std::string_view html);

}  // namespace tolvane::server::mail
