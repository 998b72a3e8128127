// Texts shared by the documents: the payment mentions of invoices and the
// client's delivery address.
#pragma once

#include <string>
#include <vector>

#include "model/records.h"

namespace tolvane::engine::documents {

// Discount and the VAT-on-debits option, in that order (the late-payment
// terms are the document's own line).
std::vector<std::string> payment_mention_lines(const model::Profil& p);

// Nothing when the client has no delivery address.
std::vector<std::string> delivery_address_lines(const model::Client& c);

std::string trim(std::string_view s);

}  // namespace tolvane::engine::documents
