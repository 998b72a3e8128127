// The document engine's server functions: "document-pdf" (quote or invoice
// PDF), "facturx-xml" (the invoice's EN 16931 XML) and "facturx-pdf" (the
// invoice PDF as PDF/A-3 with that XML embedded). Each takes the JSON the
// interface holds and answers the bytes with their content type and default
// file name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "context.h"
#include "functions/functions_service.h"

namespace tolvane::server::functions {

void register_document_functions(FunctionsService& service, const Context& ctx);

// The bytes of a logo address that points into this server's public "logos"
// bucket (".../storage/v1/object/public/logos/{path}"), read through the
// storage service; nothing for any other address. Never fetches.
std::optional<std::string> read_own_logo(const Context& ctx, std::string_view url);

}  // namespace tolvane::server::functions
