/*
 * Drives the document functions end to end through FunctionsService::handle, the way a signed-in
 * client would, backed by a temporary store. The tests check the answers' headers and content and
 * the French error messages and statuses for bad input. They check that a credit note names only
 * the caller's own cancelled invoice, reading the PDFs back with pdftotext. They also check, with
 * qpdf, that the Factur-X PDF embeds exactly the XML answer, and that logos are read only from
 * this server's storage bucket.
 */
#include "functions/document_functions.h"

#include <gtest/gtest.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "auth/jwt.h"
#include "common/clock.h"
#include "common/ids.h"
#include "storage/file_store.h"
#include "testing/temp_store.h"

namespace tolvane::server::functions {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// Line totals add up to 562.5 + 50 + 37.5 = 650 HT, with 20% VAT giving 130 and 780 TTC, the
// GrandTotalAmount checked below. The second line gives its quantity and price as strings, so both
// the string and number forms are read.
const char* const kInvoice = R"({
  "document": {"id": "f0000000-0000-4000-8000-000000000001", "numero": "FA-2026-0001",
    "titre": "Carrelage", "statut": "emise", "date_emission": "2026-04-15", "date_echeance": "2026-05-15",
    "sous_total_ht": 650, "total_tva": 130, "total_ttc": 780,
    "lignes": [
      {"id": "a", "type": "ligne", "description": "Pose de carrelage", "quantite": 12.5, "unite": "m²",
       "prix_unitaire_ht": 45, "taux_tva": 20, "total_ht": 562.5, "total_ttc": 675},
      {"id": "b", "type": "ligne", "description": "Plinthe", "quantite": "8", "unite": "u",
       "prix_unitaire_ht": "6.25", "taux_tva": 20, "total_ht": 50, "total_ttc": 60},
      {"id": "c", "type": "ligne", "description": "Déplacement", "quantite": 1, "unite": "",
       "prix_unitaire_ht": 37.5, "taux_tva": 20, "total_ht": 37.5, "total_ttc": 45}],
    "client": {"id": "c1", "nom": "Durand", "prenom": "Paul", "entreprise": "Immobiliere du Parc SAS",
      "adresse": "3 place de l'Essai", "code_postal": "69002", "ville": "Lyon"}},
  "profil": {"nom": "Carrelages Dupont", "siret": "73282932000074", "tva_intracommunautaire": "FR44732829320",
    "adresse": "12 rue de l'Exemple", "code_postal": "69003", "ville": "Lyon",
    "iban": "FR7630006000011234567890189", "bic": "XMPLFRPP"}
})";

class DocumentFunctionsTest : public ::testing::Test {
 protected:
  // Registration happens in the body, after every member exists; ctx_ refers to settings_ and
  // keys_, so changes made to them later in a test are seen by the registered functions.
  DocumentFunctionsTest() {
    settings_.data_dir = temp_.dir();
    keys_.jwt_secret = "document-functions-secret-0123456789";
    keys_.anon_key = "sb_publishable_test";
    register_document_functions(service_, ctx_);
  }

  // Signs a token valid for one hour with the fixture's secret, so the call passes the sign-in
  // check and reaches the function.
  http::Response call(std::string_view name, std::string body, const std::string& user) {
    http::Request r;
    r.method = "POST";
    r.path = "/functions/v1/" + std::string(name);
    r.headers["apikey"] = keys_.anon_key;
    r.headers["content-type"] = "application/json";
    auth::Claims c;
    c.sub = user;
    c.email = "artisan@exemple.fr";
    c.iat = now_seconds();
    c.exp = c.iat + 3600;
    r.headers["authorization"] = "Bearer " + auth::sign_jwt(c, keys_.jwt_secret);
    r.body = std::move(body);
    // handle receives the part after "/functions/v1", as the server would pass it.
    return service_.handle(r, "/" + std::string(name));
  }

  // Parses a fresh copy on each call, so a case can change its copy without affecting the others.
  static json::object invoice() { return json::parse(kInvoice).as_object(); }
  static std::string error_of(const http::Response& r) {
    return std::string(json::parse(r.body).as_object().at("error").as_string());
  }
  static std::string header(const http::Response& r, std::string_view name) {
    const std::string* h = r.find_header(name);
    return h ? *h : std::string();
  }

  // Writes straight to the store, bypassing any function; the date 2026-03-02 is what the PDFs
  // later show as 02/03/2026.
  void insert_invoice(const std::string& id, const std::string& user, const std::string& numero) {
    temp_.store().write([&](store::Transaction& tx) {
      store::Insert q;
      q.table = "factures";
      q.rows.push_back(json::object{{"id", id}, {"user_id", user}, {"numero", numero},
                                    {"date_emission", "2026-03-02"}, {"created_at", "2026-03-02T10:00:00.000Z"},
                                    {"updated_at", "2026-03-02T10:00:00.000Z"}});
      tx.insert(q);
    });
  }

  testing::TempStore temp_;
  config::Settings settings_;
  config::Keys keys_;
  // Declared after temp_, settings_ and keys_, so by member order those exist before ctx_ binds to
  // them and before service_ is built from ctx_.
  Context ctx_{settings_, keys_, temp_.store()};
  FunctionsService service_{ctx_};
  const std::string user_ = new_uuid();
};

TEST_F(DocumentFunctionsTest, FacturxXmlAnswersTheXmlWithItsFileName) {
  auto r = call("facturx-xml", kInvoice, user_);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(header(r, "Content-Type"), "application/xml; charset=utf-8");
  EXPECT_EQ(header(r, "Content-Disposition"),
            "attachment; filename=\"FA-2026-0001_factur-x.xml\"; filename*=UTF-8''FA-2026-0001_factur-x.xml");
  // rfind at position 0 is a starts-with check: the XML declaration must come first.
  EXPECT_EQ(r.body.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  for (const char* part : {"<ram:ID>FA-2026-0001</ram:ID>", "unitCode=\"MTK\"", "<ram:GrandTotalAmount>780.00<"})
    EXPECT_NE(r.body.find(part), std::string::npos) << part;
}

TEST_F(DocumentFunctionsTest, CreditNoteNamesTheCancelledInvoiceOnlyFromTheCallersOwnInvoices) {
  const std::string mine = new_uuid(), theirs = new_uuid();
  insert_invoice(mine, user_, "FA-2026-0041");
  insert_invoice(theirs, new_uuid(), "FA-AUTRUI-0007");
  struct Case {
    std::string avoir_de;
    std::string reference;
  };
  // When no own invoice matches (another account's id, or an id that is not a UUID), the XML still
  // references the raw avoir_de value, never the number claimed in the request.
  const Case cases[] = {{mine, "<ram:IssuerAssignedID>FA-2026-0041</ram:IssuerAssignedID>"},
                        {theirs, "<ram:IssuerAssignedID>" + theirs + "</ram:IssuerAssignedID>"},
                        {"not-a-uuid", "<ram:IssuerAssignedID>not-a-uuid</ram:IssuerAssignedID>"}};
  for (const auto& c : cases) {
    auto body = invoice();
    auto& doc = body["document"].as_object();
    doc["numero"] = "AV-2026-0003";
    doc["avoir_de"] = c.avoir_de;
    doc["avoir_de_numero"] = "FA-AUTRUI-0007";
    auto r = call("facturx-xml", json::serialize(body), user_);
    ASSERT_EQ(r.status, 200) << r.body;
    // The document must still be typed as a credit note, whether or not the reference was found.
    EXPECT_NE(r.body.find("<ram:TypeCode>381</ram:TypeCode>"), std::string::npos);
    EXPECT_NE(r.body.find(c.reference), std::string::npos) << c.avoir_de;
    EXPECT_EQ(r.body.find("FA-AUTRUI"), std::string::npos);
  }
}

// Needs pdftotext on the PATH. If popen fails, the text is empty and the caller's ASSERT on the
// document number fails instead of passing silently.
std::string pdf_text(const std::string& dir, const std::string& bytes) {
  fs::path file = fs::path(dir) / (new_uuid() + ".pdf");
  std::ofstream(file, std::ios::binary) << bytes;
  std::string text;
  if (FILE* p = popen(("pdftotext -layout '" + file.string() + "' -").c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    pclose(p);
  }
  fs::remove(file);
  return text;
}

TEST_F(DocumentFunctionsTest, CreditNotePdfsNameTheCancelledInvoiceOnlyFromTheCallersOwnInvoices) {
  const std::string mine = new_uuid(), theirs = new_uuid();
  insert_invoice(mine, user_, "FA-2026-0041");
  insert_invoice(theirs, new_uuid(), "FA-AUTRUI-0007");
  struct Case {
    std::string avoir_de;
    bool named;
  };
  // A fresh UUID present in no account is covered separately from another account's invoice; both
  // must print nothing.
  const Case cases[] = {{mine, true}, {theirs, false}, {new_uuid(), false}, {"not-a-uuid", false}};
  for (const char* function : {"document-pdf", "facturx-pdf"}) {
    for (const auto& c : cases) {
      auto body = invoice();
      body["type"] = "facture";
      auto& doc = body["document"].as_object();
      doc["numero"] = "AV-2026-0003";
      doc["avoir_de"] = c.avoir_de;
      // What the request itself claims is never printed.
      doc["avoir_de_numero"] = "FA-AUTRUI-0007";
      doc["avoir_de_date"] = "2026-01-09";
      // Every amount is negated so that the document is a credit note; string amounts such as
      // "6.25" become the number -6.25.
      for (auto& l : doc["lignes"].as_array())
        for (const char* k : {"prix_unitaire_ht", "total_ht", "total_ttc"}) {
          json::value& v = l.as_object()[k];
          v = -(v.is_string() ? std::stod(std::string(v.as_string())) : v.to_number<double>());
        }
      doc["sous_total_ht"] = -650;
      doc["total_tva"] = -130;
      doc["total_ttc"] = -780;
      auto r = call(function, json::serialize(body), user_);
      ASSERT_EQ(r.status, 200) << function << " " << r.body.substr(0, 200);
      std::string text = pdf_text(temp_.dir(), r.body);
      ASSERT_NE(text.find("AV-2026-0003"), std::string::npos) << function << "\n" << text;
      // The phrase, with the stored number and the date written day/month/year, must appear only
      // for the caller's own invoice.
      EXPECT_EQ(text.find("Avoir sur la facture FA-2026-0041 du 02/03/2026") != std::string::npos, c.named)
          << function << " " << c.avoir_de << "\n" << text;
      EXPECT_EQ(text.find("FA-AUTRUI"), std::string::npos) << function << " " << c.avoir_de;
      // The date sent in the request, 2026-01-09, must never show up in any form.
      EXPECT_EQ(text.find("09/01/2026"), std::string::npos) << function << " " << c.avoir_de;
    }
  }
}

TEST_F(DocumentFunctionsTest, BadOrOversizedInputAnswersAFrenchError) {
  auto without = [](const char* key) {
    auto b = invoice();
    b.erase(key);
    return json::serialize(b);
  };
  auto credit_without_origin = invoice();
  // A negative total with no avoir_de makes a credit note that references nothing; facturx-pdf
  // must refuse it.
  credit_without_origin["document"].as_object()["total_ttc"] = -780;
  auto many_lines = invoice();
  auto& lines = many_lines["document"].as_object()["lignes"].as_array();
  while (lines.size() <= 5000) lines.push_back(lines[0]);
  // 200 levels of nesting, far past the parser's depth of 64, so the case gets the generic JSON
  // error.
  std::string deep(200, '[');
  struct Case {
    const char* function;
    std::string body;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"facturx-xml", "pas du JSON", 400, "Requete invalide : un objet JSON est attendu."},
      {"facturx-xml", "[1,2]", 400, "Requete invalide : un objet JSON est attendu."},
      {"facturx-pdf", deep + std::string(200, ']'), 400, "Requete invalide : un objet JSON est attendu."},
      {"facturx-xml", without("document"), 400, "Requete invalide : l'objet document est requis."},
      {"document-pdf", R"({"type":"facture"})", 400, "Requete invalide : l'objet document est requis."},
      {"facturx-xml", without("profil"), 400,
       "Renseignez d'abord les informations de votre entreprise dans les Paramètres."},
      {"facturx-pdf", json::serialize(credit_without_origin), 400,
       "Factur-X impossible : un avoir doit referencer la facture d'origine."},
      {"facturx-xml", std::string(5 * 1024 * 1024 + 1, ' '), 413, "Document trop volumineux (5 Mo au plus)."},
      {"document-pdf", json::serialize(many_lines), 413, "Document trop volumineux (5000 lignes au plus)."},
  };
  for (const auto& c : cases) {
    auto r = call(c.function, c.body, user_);
    EXPECT_EQ(r.status, c.status) << c.function << " " << c.body.substr(0, 40);
    EXPECT_EQ(error_of(r), c.error) << c.function;
  }
  // The renderer's own refusal of an unknown type comes back as a 400 too.
  auto typed = invoice();
  // A type unknown to the renderer gets past parse_body, and the renderer refuses it.
  typed["type"] = "bon";
  auto r = call("document-pdf", json::serialize(typed), user_);
  EXPECT_EQ(r.status, 400) << r.body;
  EXPECT_FALSE(error_of(r).empty());
}

TEST_F(DocumentFunctionsTest, DocumentPdfAnswersAPdfForQuotesAndInvoices) {
  for (const char* type : {"devis", "facture"}) {
    auto body = invoice();
    body["type"] = type;
    auto r = call("document-pdf", json::serialize(body), user_);
    ASSERT_EQ(r.status, 200) << type << " " << r.body.substr(0, 200);
    EXPECT_EQ(header(r, "Content-Type"), "application/pdf");
    EXPECT_EQ(r.body.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(header(r, "Content-Disposition").rfind("attachment; filename=\"", 0), 0u);
    EXPECT_NE(header(r, "Content-Disposition").find(".pdf\""), std::string::npos);
  }
}

// The same request goes to both functions, so the XML extracted from the PDF must equal the XML
// answer byte for byte.
TEST_F(DocumentFunctionsTest, FacturxPdfEmbedsTheSameXmlAsFacturxXml) {
  auto xml = call("facturx-xml", kInvoice, user_);
  auto r = call("facturx-pdf", kInvoice, user_);
  ASSERT_EQ(r.status, 200) << r.body.substr(0, 200);
  EXPECT_EQ(header(r, "Content-Type"), "application/pdf");
  QPDF pdf;
  pdf.processMemoryFile("facturx.pdf", r.body.data(), r.body.size());
  auto fs = QPDFEmbeddedFileDocumentHelper(pdf).getEmbeddedFile("factur-x.xml");
  ASSERT_TRUE(fs);
  // qpdf_dl_generalized decodes the stream's compression, giving the XML bytes as they were
  // embedded.
  auto data = fs->getEmbeddedFileStream().getStreamData(qpdf_dl_generalized);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), xml.body);
}

TEST_F(DocumentFunctionsTest, LogosAreReadFromThisServersStorageOnly) {
  // The storage folder of a hosted server is not in its data folder.
  settings_.storage_dir = temp_.dir() + "/shared-files";
  storage::FileStore files(settings_.storage_path());
  // The space in the stored name is matched by "%20" in the addresses below.
  ASSERT_TRUE(files.publish(files.stage("PNGDATA"), "logos", user_ + "/logo 1.png"));
  fs::create_directories(fs::path(temp_.dir()) / "storage" / "logos" / user_);
  // Placed under the data folder's storage directory, which is no longer where storage_path()
  // points, so this logo must not be found.
  std::ofstream(fs::path(temp_.dir()) / "storage" / "logos" / user_ / "old.png", std::ios::binary) << "OLD";
  // Sits outside any bucket; the ".." and "%2E%2E" cases below try to reach it.
  std::ofstream(fs::path(temp_.dir()) / "secret.txt") << "secret";
  struct Case {
    std::string url;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/storage/v1/object/public/logos/" + user_ + "/logo%201.png?t=12", "PNGDATA"},
      {"https://app.example.fr/storage/v1/object/public/logos/" + user_ + "/logo%201.png", "PNGDATA"},
      {"http://127.0.0.1:8080/storage/v1/object/public/logos/" + user_ + "/absent.png", std::nullopt},
      {"http://127.0.0.1:8080/storage/v1/object/public/logos/" + user_ + "/old.png", std::nullopt},
      {"http://127.0.0.1:8080/storage/v1/object/public/logos/../../secret.txt", std::nullopt},
      {"http://127.0.0.1:8080/storage/v1/object/public/logos/%2E%2E/%2E%2E/secret.txt", std::nullopt},
      {"https://images.example.com/logo.png", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_own_logo(ctx_, c.url), c.bytes) << c.url;
}

}  // namespace
}  // namespace tolvane::server::functions
