// The PDF of a quote or an invoice, in memory, with its default file name.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"

namespace boost::json {
class value;
}

namespace tolvane::engine {

// Bytes of the file at a logo address, or nothing. The engine never fetches
// addresses itself: the server hands a loader reading its own storage.
using LogoLoader = std::function<std::optional<std::string>(std::string_view url)>;

struct RenderedPdf {
  std::vector<std::uint8_t> bytes;  // application/pdf
  std::string file_name;            // "Devis_….pdf", "Facture_….pdf", "Avoir_….pdf"
};

// Throw std::runtime_error when the PDF writer fails.
RenderedPdf render_devis_pdf(const model::Devis& devis, const model::Profil& profil, const LogoLoader& logo = {});
RenderedPdf render_facture_pdf(const model::Facture& facture, const model::Profil& profil,
                               const LogoLoader& logo = {});

// {"type": "devis" | "facture", "document": {…, "client": {…}}, "profil": {…}}.
// Throws std::invalid_argument (French message) when the request is not of
// that shape.
RenderedPdf render_document_pdf(const boost::json::value& request, const LogoLoader& logo = {});
RenderedPdf render_document_pdf(std::string_view request_json, const LogoLoader& logo = {});

}  // namespace tolvane::engine
