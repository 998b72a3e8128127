/*
 * Registers the server functions that turn the interface's JSON into a quote or invoice PDF, a
 * Factur-X XML, or a PDF/A-3 with that XML embedded. Every handler is wrapped by guarded, which
 * turns request refusals into 400 or 413 answers and any other exception into a logged 500. Each
 * handler first checks its body with parse_body. For credit notes, it then replaces the
 * cancelled-invoice reference with values read from the caller's own invoices, and only after that
 * renders. Logos are loaded only through read_own_logo, and bytes wraps the output with its
 * content type and a download file name.
 */
#include "functions/document_functions.h"

#include <boost/json/parse.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/value.hpp>

#include <iostream>
#include <stdexcept>
#include <utility>

#include "documents/document_pdf.h"
#include "facturx/facturx_pdf.h"
#include "facturx/invoice_xml.h"
#include "functions/rentabilite_pdf.h"
#include "http/query.h"
#include "model/records_json.h"
#include "storage/stored_files.h"

namespace tolvane::server::functions {

namespace {

namespace json = boost::json;
namespace fx = engine::facturx;

// The size limit is checked before parsing, so an oversized body never reaches the parser; 5 *
// 1024 * 1024 is 5242880 bytes, and the tests send 5242881 to get the 413.
constexpr std::size_t kMaxBodyBytes = 5 * 1024 * 1024;
// Checked only after parsing and only when "lignes" is an array; the tests send 5001 lines to get
// the 413.
constexpr std::size_t kMaxLines = 5000;
// Searched for anywhere in a logo address, so the scheme and host in front of it are not compared.
constexpr std::string_view kLogoPath = "/storage/v1/object/public/logos/";

// A refusal answered as {"error": message}.
struct BadRequest {
  // Either 400 or 413 here; guarded passes it through as the HTTP status.
  int status;
  std::string message;
};

json::object parse_body(const http::Request& req) {
  if (req.body.size() > kMaxBodyBytes) throw BadRequest{413, "Document trop volumineux (5 Mo au plus)."};
  json::parse_options opt;
  // Deeper nesting makes the parse fail, which lands in the same 400 as malformed JSON; the tests
  // send 200 nested arrays.
  opt.max_depth = 64;
  std::error_code ec;
  json::value v = json::parse(req.body, ec, {}, opt);
  // Catches top-level arrays and scalars as well as syntax errors.
  if (ec || !v.is_object()) throw BadRequest{400, "Requete invalide : un objet JSON est attendu."};
  json::object body = std::move(v.as_object());
  auto doc = body.find("document");
  if (doc == body.end() || !doc->value().is_object())
    throw BadRequest{400, "Requete invalide : l'objet document est requis."};
  // A missing or non-array "lignes" passes this check; only an array over the limit is refused
  // here.
  auto lignes = doc->value().as_object().find("lignes");
  if (lignes != doc->value().as_object().end() && lignes->value().is_array() &&
      lignes->value().as_array().size() > kMaxLines)
    throw BadRequest{413, "Document trop volumineux (5000 lignes au plus)."};
  return body;
}

// attachment; filename="ascii"; filename*=UTF-8''percent-encoded
std::string disposition(std::string_view file_name) {
  // ascii is the quoted fallback filename, and encoded is the RFC 5987 UTF-8 form that clients
  // able to read filename* use instead.
  std::string ascii, encoded;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : file_name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || c == '.';
    // Works byte by byte, so each byte of a multibyte UTF-8 character becomes its own '_', and "é"
    // (two bytes) becomes "__"; quote, backslash and slash are replaced too, so they cannot close
    // or escape the quoted value.
    ascii += (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '/') ? static_cast<char>(c) : '_';
    // Only letters, digits, '-', '_' and '.' stay literal; a space (0x20) becomes "%20" and "é"
    // (0xC3 0xA9) becomes "%C3%A9".
    if (plain) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      // High nibble first, then low: for 0xC3, 0xC3 >> 4 = 12 gives 'C' and 0xC3 & 15 = 3 gives
      // '3'.
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

http::Response bytes(std::string body, std::string content_type, std::string_view file_name) {
  http::Response r;
  r.status = 200;
  r.body = std::move(body);
  r.set_header("Content-Type", std::move(content_type));
  r.set_header("Content-Disposition", disposition(file_name));
  r.set_header("Cache-Control", "no-store");
  return r;
}

// A credit note names the invoice it cancels by number and date. Both are
// read from the caller's own invoices, never taken from the request, so that
// another account's invoice cannot be named.
void name_cancelled_invoice(const Context& ctx, const Call& call, json::object& document) {
  // Erased before any lookup, so a number or date sent in the request is dropped even when no
  // matching invoice is found.
  document.erase("avoir_de_numero");
  document.erase("avoir_de_date");
  auto* avoir_de = document.if_contains("avoir_de");
  if (!avoir_de || !avoir_de->is_string() || avoir_de->get_string().empty()) return;
  store::Select q;
  q.table = "factures";
  q.columns = {"numero", "date_emission"};
  // Filtering on both id and the caller's user_id means an id belonging to another account finds
  // no row, exactly like an unknown id.
  q.filters = {{"id", store::Op::eq, false, {*avoir_de}},
               {"user_id", store::Op::eq, false, {json::value(call.caller.user_id)}}};
  q.limit = 1;
  store::Rows rows;
  try {
    ctx.store.read([&](store::Transaction& tx) { rows = tx.select(q); });
  } catch (const std::exception&) {
    // Any other store failure is treated the same way: the document is produced without a
    // reference instead of failing.
    rows.clear();  // an identifier that is not a UUID finds nothing
  }
  if (rows.empty()) return;
  // Only string columns are copied, so a missing or non-string date leaves avoir_de_date absent
  // while the number is still set.
  for (const auto& [column, key] : {std::pair{"numero", "avoir_de_numero"}, std::pair{"date_emission", "avoir_de_date"}}) {
    auto* v = rows[0].if_contains(column);
    if (v && v->is_string()) document[key] = v->get_string();
  }
}

// The invoice and profile of a Factur-X request.
struct InvoiceRequest {
  engine::model::Facture facture;
  engine::model::Profil profil;
  fx::Options options;
};

// The profile is checked before the store lookup, so a request without a profile is refused
// without reading the store.
InvoiceRequest invoice_request(const Context& ctx, const Call& call) {
  json::object body = parse_body(call.request);
  auto profil = body.find("profil");
  if (profil == body.end() || !profil->value().is_object())
    throw BadRequest{400, "Renseignez d'abord les informations de votre entreprise dans les Paramètres."};
  // Cannot throw here: parse_body has already required "document" to be an object.
  json::object& document = body.at("document").as_object();
  name_cancelled_invoice(ctx, call, document);
  InvoiceRequest r{engine::model::facture_from_json(document), engine::model::profil_from_json(profil->value()), {}};
  // The preceding invoice is set only when the lookup filled in a number; the tests show that a
  // credit note without one is then refused with a 400 from the Factur-X side.
  if (!r.facture.avoir_de_numero.empty())
    r.options.preceding = fx::PrecedingInvoice{r.facture.avoir_de_numero, r.facture.avoir_de_date};
  return r;
}

std::string as_string(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

template <class Work>
Function guarded(Work work) {
  // The work is captured by copy, so the returned Function owns it after
  // register_document_functions returns.
  return [work](const Call& call) -> http::Response {
    try {
      return work(call);
    } catch (const BadRequest& e) {
      return FunctionsService::error(e.status, e.message);
    } catch (const fx::Refusal& e) {
      return FunctionsService::error(400, e.what());
    } catch (const std::invalid_argument& e) {
      return FunctionsService::error(400, e.what());
    } catch (const std::exception& e) {
      // The cause stays in the log; the server goes on serving.
      std::clog << "rendu du document impossible : " << e.what() << std::endl;
      return FunctionsService::error(500, "Le document n'a pas pu être produit. Réessayez ; si cela persiste, "
                                          "retirez puis renvoyez le logo dans les Paramètres.");
    }
  };
}

}  // namespace

std::optional<std::string> read_own_logo(const Context& ctx, std::string_view url) {
  // Because the marker is searched anywhere, both a local and a hosted address to the same object
  // match, as the tests check.
  std::size_t at = url.find(kLogoPath);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = url.substr(at + kLogoPath.size());
  // The query and fragment are cut before decoding, so "?t=12" is not part of the name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  // Decoding happens after the cut, so "%2E%2E" arrives as ".."; the tests show read_stored_file
  // answers nothing for such names.
  std::string name = http::percent_decode(rest, false);
  return storage::read_stored_file(ctx.settings, "logos", name);
}

void register_document_functions(FunctionsService& service, const Context& ctx) {
  // Context holds references, so the settings, keys and store it names must outlive the service
  // these lambdas are registered on.
  engine::LogoLoader logo = [ctx](std::string_view url) { return read_own_logo(ctx, url); };

  service.add("document-pdf", guarded([ctx, logo](const Call& call) {
                json::object body = parse_body(call.request);
                // document-pdf does not require a profile; the whole body, including "type", goes
                // to the renderer.
                name_cancelled_invoice(ctx, call, body.at("document").as_object());
                auto pdf = engine::render_document_pdf(json::value(std::move(body)), logo);
                return bytes(as_string(pdf.bytes), "application/pdf", pdf.file_name);
              }));

  service.add("facturx-xml", guarded([ctx](const Call& call) {
                InvoiceRequest r = invoice_request(ctx, call);
                // Built the same way as in facturx-pdf, which is what lets the tests expect the
                // embedded XML to equal this answer byte for byte.
                auto xml = fx::build_invoice_xml(r.facture, r.profil, r.options);
                return bytes(std::move(xml.xml), "application/xml; charset=utf-8", fx::xml_file_name(r.facture));
              }));

  service.add("facturx-pdf", guarded([ctx, logo](const Call& call) {
                InvoiceRequest r = invoice_request(ctx, call);
                auto xml = fx::build_invoice_xml(r.facture, r.profil, r.options);
                auto pdf = engine::render_facture_pdf(r.facture, r.profil, logo);
                // The PDF's file name is kept, while the body becomes the PDF/A-3 with the XML
                // attached.
                return bytes(fx::make_facturx_pdf(as_string(pdf.bytes), xml.xml), "application/pdf", pdf.file_name);
              }));

  register_rentabilite_pdf(service);
}

}  // namespace tolvane::server::functions
