// The Factur-X PDF: an invoice PDF turned into PDF/A-3b with its CII XML
// attached as "factur-x.xml" (catalog /AF, relationship Alternative), XMP
// metadata declaring PDF/A-3B and the Factur-X EN 16931 profile, an sRGB
// output intent, and the standard fonts replaced by embedded URW faces of the
// same metrics, so that nothing on the pages moves.
#pragma once

#include <string>
#include <string_view>

#include "facturx/pdfa_fonts.h"

namespace tolvane::engine::facturx {

struct FacturxPdfOptions {
  FontDirs fonts;
  std::string icc_profile = "/usr/share/color/icc/sRGB.icc";  // icc-profiles-free
  // UTC time written as creation and modification date, "YYYY-MM-DDTHH:MM:SSZ";
  // empty: now.
  std::string timestamp;
};

// Throws std::runtime_error when the PDF cannot be read or a resource (font,
// colour profile) is missing.
std::string make_facturx_pdf(std::string_view invoice_pdf, std::string_view xml,
                             const FacturxPdfOptions& options = {});

}  // namespace tolvane::engine::facturx
