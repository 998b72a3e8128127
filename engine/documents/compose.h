// The quote and the invoice as columns of blocks.
#pragma once

#include <string>
#include <vector>

#include "documents/blocks.h"
#include "model/records.h"

namespace tolvane::engine::documents {

struct Composition {
  std::vector<Node> blocks;      // the document's flow
  std::vector<Node> annex;       // general terms on pages of their own, or nothing
  std::string footer_label;      // "Devis {number}", "Facture {number}", "Avoir {number}"
  std::string info_title;        // document information title
};

Composition compose_devis(const model::Devis& d, const Frame& f);
Composition compose_facture(const model::Facture& f, const Frame& frame);

// The mention lines of each document, in order.
std::vector<std::string> devis_mentions(const model::Devis& d, const model::Profil& p);
std::vector<std::string> facture_mentions(const model::Facture& f, const model::Profil& p);

}  // namespace tolvane::engine::documents
