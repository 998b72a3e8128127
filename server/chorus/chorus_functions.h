// "chorus-pro-submit" deposits an invoice's Factur-X XML in Chorus Pro and
// "chorus-pro-status" reads where that deposit stands. The PISTE credentials
// come with each request and are used for that call only.
#pragma once

#include "context.h"
#include "functions/functions_service.h"

namespace tolvane::server::chorus {

void register_chorus_pro_submit(functions::FunctionsService& service, const Context& ctx);
void register_chorus_pro_status(functions::FunctionsService& service, const Context& ctx);

}  // namespace tolvane::server::chorus
