// Any invoice and profile, as the "facturx-xml" function reads them: a
// well-formed XML document, or a refusal.
#include <boost/json.hpp>
#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

#include "facturx/invoice_xml.h"
#include "model/records_json.h"

namespace {

namespace fx = tolvane::engine::facturx;
namespace model = tolvane::engine::model;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "facturx_xml: %s\n", what.c_str());
  std::abort();
}

// Has the signature of a libxml2 generic error handler and drops every message, so parse errors do
// not flood the fuzzer's output.
void silent(void*, const char*, ...) {}

bool well_formed(const std::string& xml) {
  // NONET forbids fetching anything over the network and NOERROR and NOWARNING keep reports quiet;
  // a non-null document means the text parsed as well-formed XML.
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "invoice.xml", "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return false;
  xmlFreeDoc(doc);
  return true;
}

}  // namespace

// libFuzzer calls this once before any input: it initialises the parser and installs the silent
// handler for all later parses.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xmlInitParser();
  xmlSetGenericErrorFunc(nullptr, silent);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  boost::json::parse_options options;
  options.max_depth = 64;
  boost::system::error_code ec;
  boost::json::value request = boost::json::parse(text, ec, {}, options);
  // Returning -1 keeps libFuzzer from adding an input to the corpus; only an object with object
  // members "document" and "profil" gets tried.
  if (ec || !request.is_object()) return -1;
  const auto& o = request.get_object();
  const auto* document = o.if_contains("document");
  const auto* profil = o.if_contains("profil");
  if (!document || !document->is_object() || !profil || !profil->is_object()) return -1;
  try {
    model::Facture f = model::facture_from_json(*document);
    model::Profil p = model::profil_from_json(*profil);
    fx::Options opt;
    // An invoice that names an earlier number in avoir_de_numero passes that number and
    // avoir_de_date as the preceding invoice.
    if (!f.avoir_de_numero.empty()) opt.preceding = fx::PrecedingInvoice{f.avoir_de_numero, f.avoir_de_date};
    auto out = fx::build_invoice_xml(f, p, opt);
    if (!well_formed(out.xml)) fail("XML not well-formed:\n" + out.xml.substr(0, 4000));
  } catch (const fx::Refusal&) {
  } catch (const std::exception& e) {
    // Refusal is the only exception let through; any other, thrown by the JSON readers or the
    // builder, aborts with its type name.
    fail(std::string(typeid(e).name()) + ": " + e.what());
  }
  return 0;
}
