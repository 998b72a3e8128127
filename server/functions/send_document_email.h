// "send-document-email": sends a document's PDF, put beforehand in the
// caller's folder of the attachments bucket, to one recipient (and a few
// copies, "cc"), and records the sending in resend_log once the mail server
// has accepted the message. The body keeps only the dialog's markup, the
// sender name is cleaned, and each account's recipients are counted against
// the host's limits (429 with Retry-After past them).
#pragma once

#include "context.h"
#include "functions/functions_service.h"

namespace tolvane::server::functions {

void register_send_document_email(FunctionsService& service, const Context& ctx);

}  // namespace tolvane::server::functions
