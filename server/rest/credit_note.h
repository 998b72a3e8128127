// creer_avoir_facture: cancels an issued invoice by a credit note, in one
// transaction. The credit note is the stored invoice negated line by line
// and total by total, without a due date.
#pragma once

#include "rest/rpc.h"

namespace tolvane::server::rest {

void add_credit_note_function(RpcRegistry& registry);

}  // namespace tolvane::server::rest
