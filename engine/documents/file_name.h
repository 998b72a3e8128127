// Default file names of the documents: safe on every file system, without
// accents, at most 120 characters.
#pragma once

#include <string>
#include <string_view>

#include "model/records.h"

namespace tolvane::engine::documents {

std::string safe_file_name(std::string_view name);

// "Devis_{number}.pdf"; "Avoir_{number}.pdf" or "Facture_{number}.pdf", the
// displayed number made safe (so the extension is never cut off).
std::string devis_pdf_file_name(const model::Devis& d);
std::string facture_pdf_file_name(const model::Facture& f);

}  // namespace tolvane::engine::documents
