// The profitability report: one simulated scenario on an A4 page (more when
// its notes run long), drawn with the quotes' layout engine.
#pragma once

#include <string>
#include <string_view>

#include "documents/document_pdf.h"

namespace boost::json {
class value;
}

namespace tolvane::engine {

// {"scenario": {…}, "resultat": {…figures of the page…}, "genere_le": "YYYY-MM-DD"}.
// The figures are the page's own, printed as they are. Throws
// std::invalid_argument (French message) when the request is not of that shape.
RenderedPdf render_rentabilite_pdf(const boost::json::value& request);
RenderedPdf render_rentabilite_pdf(std::string_view request_json);

// "{name}-rapport.pdf" with every run of other characters than a-z, A-Z and
// digits as "-", in lower case; "rentabilite-rapport.pdf" for a blank name.
std::string rentabilite_file_name(std::string_view name);

}  // namespace tolvane::engine
