// "send-document-email": sends a document's PDF, put beforehand in the
// caller's folder of the attachments bucket, and records the sending in
// resend_log once the mail server has accepted the message.
#pragma once

#include "context.h"
#include "functions/functions_service.h"

namespace tolvane::server::functions {

void register_send_document_email(FunctionsService& service, const Context& ctx);

}  // namespace tolvane::server::functions
