// Texts shared by the documents: the payment mentions of invoices and the
// client's delivery address.
#pragma once

#include <string>
#include <vector>

#include "model/records.h"

namespace tolvane::engine::documents {

// Discount, late-payment terms and the VAT-on-debits option, in that order.
std::vector<std::string> payment_mention_lines(const model::Profil& p, const std::string& penalites_retard);

// Nothing when the client has no delivery address.
std::vector<std::string> delivery_address_lines(const model::Client& c);

std::string trim(std::string_view s);

}  // namespace tolvane::engine::documents
