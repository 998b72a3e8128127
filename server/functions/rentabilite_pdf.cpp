/*
 * Serves the profitability report as a function named "rentabilite-pdf". It bounds the body size,
 * parses it as JSON with a nesting limit, has the report engine render it, and answers the PDF as
 * a download. Faults in the request are answered with 400, and any other failure is logged and
 * answered with a generic 500.
 */
#include "functions/rentabilite_pdf.h"

#include <boost/json/parse.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/value.hpp>

#include <iostream>
#include <stdexcept>

#include "documents/report.h"

namespace tolvane::server::functions {

namespace {

// A scenario is a few kilobytes; the bound only stops abuse.
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

}  // namespace

void register_rentabilite_pdf(FunctionsService& service) {
  service.add("rentabilite-pdf", [](const Call& call) -> http::Response {
    // The size is checked before parsing, so an oversized body never reaches the parser and gets
    // 413.
    if (call.request.body.size() > kMaxBodyBytes)
      return FunctionsService::error(413, "Simulation trop volumineuse (1 Mo au plus).");
    boost::json::parse_options opt;
    // Nesting deeper than 16 levels makes the parse fail, which is answered below with the same
    // 400 as malformed JSON.
    opt.max_depth = 16;
    std::error_code ec;
    boost::json::value body = boost::json::parse(call.request.body, ec, {}, opt);
    if (ec) return FunctionsService::error(400, "Requete invalide : un objet JSON est attendu.");
    try {
      auto pdf = engine::render_rentabilite_pdf(body);
      http::Response r;
      r.status = 200;
      r.body.assign(pdf.bytes.begin(), pdf.bytes.end());
      r.set_header("Content-Type", "application/pdf");
      // The name holds only a-z, digits, "-" and ".": no quoting or encoding needed.
      r.set_header("Content-Disposition", "attachment; filename=\"" + pdf.file_name + "\"");
      // no-store keeps caches from holding a copy of the generated report.
      r.set_header("Cache-Control", "no-store");
      return r;
    } catch (const std::invalid_argument& e) {
      // An invalid_argument from the renderer counts as the caller's fault, and its message goes
      // back to the client as the 400 text.
      return FunctionsService::error(400, e.what());
    } catch (const std::exception& e) {
      // Other failures are written only to the server log; the client gets a fixed message with no
      // detail.
      std::clog << "rapport de rentabilite impossible : " << e.what() << std::endl;
      return FunctionsService::error(500, "Le rapport n'a pas pu être produit. Réessayez.");
    }
  });
}

}  // namespace tolvane::server::functions
