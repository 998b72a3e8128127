/*
 * Turns a quote or invoice record plus the issuer profile into PDF bytes and a default file name.
 * Each typed entry point creates a fresh PdfWriter, loads the optional logo into it, and builds a
 * Frame from the profile. It then composes the blocks and hands them to render, which flows them
 * into pages, stamps a numbered footer on each page and writes the file. The logo is added to the
 * same writer that later writes the file, which is why load_logo takes it. The JSON entry points
 * check the request's shape, read the profile and dispatch on the type string.
 */
#include "documents/document_pdf.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "documents/compose.h"
#include "documents/file_name.h"
#include "documents/palette.h"
#include "documents/text_repair.h"
#include "layout/flow.h"
#include "layout/measure.h"
#include "model/records_json.h"
#include "pdf/writer.h"

namespace tolvane::engine {

namespace {

using documents::Frame;
using documents::Logo;

// Box the logo is fitted into; its aspect ratio is kept.
constexpr double kLogoMaxWidth = 100, kLogoMaxHeight = 60;

std::optional<Logo> load_logo(const model::Profil& p, pdf::PdfWriter& writer, const LogoLoader& loader) {
  // No address or no loader means no logo, and the layout then draws its placeholder.
  if (p.logo_url.empty() || !loader) return std::nullopt;
  std::optional<std::string> bytes;
  try {
    bytes = loader(p.logo_url);
  } catch (const std::exception&) {
    return std::nullopt;  // a missing logo never stops the document
  }
  // An empty answer counts as no logo, as does a loader that returns nothing.
  if (!bytes || bytes->empty()) return std::nullopt;
  auto image = writer.add_image(*bytes);
  if (!image) {
    // Left out, not fatal: the placeholder is drawn instead.
    std::clog << "logo laissé de côté (" << p.logo_url << ") : " << writer.image_problem() << std::endl;
    return std::nullopt;
  }
  auto size = writer.image_size(*image);
  // A zero or negative dimension would divide by zero in the scale below.
  if (size.width <= 0 || size.height <= 0) return std::nullopt;
  // The smaller ratio satisfies both limits, and small images are enlarged too. A 50 x 30 image
  // gets min(2, 2) = 2 and becomes 100 x 60. A 200 x 60 image gets min(0.5, 1) = 0.5 and becomes
  // 100 x 30.
  double scale = std::min(kLogoMaxWidth / size.width, kLogoMaxHeight / size.height);
  return Logo{*image, size.width * scale, size.height * scale};
}

std::vector<std::uint8_t> render(documents::Composition c, const model::Profil& p, pdf::PdfWriter& writer) {
  layout::Flow flow;
  flow.add_all(c.blocks);
  // The annex starts on a fresh page after the flow, and nothing is added when it is empty.
  if (!c.annex.empty()) {
    flow.new_page();
    flow.add_all(c.annex);
  }
  const auto& frame = flow.frame();
  // Footers are drawn only after every block is placed, because each one needs the final page
  // count for its "Page i / n" text.
  std::size_t pages = flow.page_count();
  for (std::size_t i = 0; i < pages; ++i) {
    auto footer = documents::page_footer(c.footer_label, i + 1, pages);
    // Measured first so its height is known. The footer is then drawn at the left padding, placed
    // so that it ends kFooterBottom short of the page height.
    layout::measure(footer, frame.content_width());
    layout::draw(footer, frame.padding.left, frame.height - documents::kFooterBottom - footer.measured_height,
                 flow.page(i));
  }
  // The title and author metadata pass through repair_text, the same way the printed text does.
  writer.set_info(documents::repair_text(c.info_title), documents::repair_text(p.nom));
  return writer.write(flow.take_pages());
}

}  // namespace

RenderedPdf render_devis_pdf(const model::Devis& devis, const model::Profil& profil, const LogoLoader& logo) {
  pdf::PdfWriter writer;
  Frame frame{profil, documents::main_color(profil.couleur_principale), load_logo(profil, writer, logo)};
  return {render(documents::compose_devis(devis, frame), profil, writer), documents::devis_pdf_file_name(devis)};
}

RenderedPdf render_facture_pdf(const model::Facture& facture, const model::Profil& profil, const LogoLoader& logo) {
  pdf::PdfWriter writer;
  Frame frame{profil, documents::main_color(profil.couleur_principale), load_logo(profil, writer, logo)};
  return {render(documents::compose_facture(facture, frame), profil, writer),
          documents::facture_pdf_file_name(facture)};
}

// The checks run in order: non-object, then type, then document. A string type that is neither
// accepted value passes these checks and is refused at the end with the same type message.
RenderedPdf render_document_pdf(const boost::json::value& request, const LogoLoader& logo) {
  if (!request.is_object()) throw std::invalid_argument("Requête invalide : un objet JSON est attendu.");
  const auto& o = request.get_object();
  auto type = o.find("type");
  auto document = o.find("document");
  if (type == o.end() || !type->value().is_string())
    throw std::invalid_argument("Requête invalide : \"type\" doit valoir \"devis\" ou \"facture\".");
  if (document == o.end() || !document->value().is_object())
    throw std::invalid_argument("Requête invalide : \"document\" manquant.");
  auto profil_it = o.find("profil");
  // A request without profil still yields a Profil, read from a null JSON value.
  model::Profil profil =
      profil_it != o.end() ? model::profil_from_json(profil_it->value()) : model::profil_from_json(boost::json::value());
  std::string_view t = type->value().get_string();
  if (t == "devis") return render_devis_pdf(model::devis_from_json(document->value()), profil, logo);
  if (t == "facture") return render_facture_pdf(model::facture_from_json(document->value()), profil, logo);
  throw std::invalid_argument("Requête invalide : \"type\" doit valoir \"devis\" ou \"facture\".");
}

RenderedPdf render_document_pdf(std::string_view request_json, const LogoLoader& logo) {
  // Parse failures become invalid_argument carrying the parser's message, so callers see one
  // exception type for every malformed request.
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(request_json, ec);
  if (ec) throw std::invalid_argument("Requête invalide : JSON illisible (" + ec.message() + ").");
  return render_document_pdf(v, logo);
}

}  // namespace tolvane::engine
