/*
 * Tests of the Chorus Pro helpers that need no network: status mapping, the JSON bodies of the
 * deposit and report calls, flow file names, the base64 check, endpoint selection from settings,
 * and the address rule the Client constructor applies. Request bodies are parsed back with
 * Boost.JSON, so the checks hold whatever the key order or spacing.
 */
#include "chorus/chorus_pro.h"

#include <gtest/gtest.h>
#include <boost/json.hpp>

namespace tolvane::server::chorus {
namespace {

namespace json = boost::json;

TEST(ChorusStatus, FlowStatesMapToInvoiceStatuses) {
  EXPECT_EQ(map_status("IN_RECU"), "en_attente");
  EXPECT_EQ(map_status("IN_EN_ATTENTE_TRAITEMENT_CPP"), "en_attente");
  EXPECT_EQ(map_status("IN_EN_COURS_TRAITEMENT_CPP"), "en_cours");
  EXPECT_EQ(map_status("IN_INTEGRE"), "integre");
  EXPECT_EQ(map_status("IN_INTEGRE_PARTIEL"), "integre");
  EXPECT_EQ(map_status("IN_REJETE"), "rejete");
  EXPECT_EQ(map_status("IN_INCIDENTE"), "rejete");
  EXPECT_EQ(map_status("IN_EN_ATTENTE_RETRAITEMENT_CPP"), "suspendu");
}

TEST(ChorusStatus, InvoiceLifeMapsToPaymentSteps) {
  EXPECT_EQ(map_status("MANDATEE"), "mandate");
  EXPECT_EQ(map_status("MISE_EN_PAIEMENT"), "mis_en_paiement");
  EXPECT_EQ(map_status("PAYEE"), "paye");
  EXPECT_EQ(map_status("SUSPENDUE"), "suspendu");
  EXPECT_EQ(map_status("REJETEE"), "rejete");
  EXPECT_EQ(map_status("MISE_A_DISPOSITION"), "integre");
}

TEST(ChorusStatus, UnknownStateReadsAsInProgress) {
  EXPECT_EQ(map_status("QUELQUE_CHOSE_DE_NOUVEAU"), "en_cours");
  // Empty text is an unknown state too, so it falls back to en_cours instead of failing.
  EXPECT_EQ(map_status(""), "en_cours");
  EXPECT_EQ(map_status("in_integre"), "en_cours");  // states are upper case
}

TEST(ChorusRequests, DepositBodyCarriesTheFlow) {
  json::object o = json::parse(deposit_body("PHhtbC8+", "F2026-001")).as_object();
  EXPECT_EQ(o.at("fichierFlux").as_string(), "PHhtbC8+");
  EXPECT_EQ(o.at("nomFichier").as_string(), "F2026-001.xml");
  EXPECT_EQ(o.at("syntaxeFlux").as_string(), kSyntax);
  EXPECT_EQ(o.at("avecSignature").as_bool(), false);
  // The size check makes sure the body carries exactly these four fields and nothing more.
  EXPECT_EQ(o.size(), 4u);
}

TEST(ChorusRequests, ReportBodyNamesTheDeposit) {
  json::object o = json::parse(report_body("FLUX-42")).as_object();
  EXPECT_EQ(o.at("numeroFluxDepot").as_string(), "FLUX-42");
  EXPECT_EQ(o.size(), 1u);
}

TEST(ChorusRequests, FileNameKeepsOnlySafeCharacters) {
  EXPECT_EQ(flow_file_name("F2026-001"), "F2026-001.xml");
  EXPECT_EQ(flow_file_name("F 2026/001\"x"), "F_2026_001_x.xml");
  // When the number is empty, the fixed name facture.xml is used.
  EXPECT_EQ(flow_file_name(""), "facture.xml");
  // 300 characters come back as 104, so the name is cut to 100 characters before ".xml" is added.
  EXPECT_EQ(flow_file_name(std::string(300, 'a')).size(), 104u);
}

TEST(ChorusRequests, Base64Check) {
  EXPECT_TRUE(is_base64("PHhtbC8+"));
  EXPECT_TRUE(is_base64("PD94bQ=="));
  EXPECT_FALSE(is_base64(""));
  EXPECT_FALSE(is_base64("PHhtbC8"));     // not a multiple of four
  EXPECT_FALSE(is_base64("PHht bC8="));   // space
  EXPECT_FALSE(is_base64("PHhtbC8-"));    // url alphabet
  // The length is a multiple of four, but three padding characters can never end valid base64, so
  // this is refused.
  EXPECT_FALSE(is_base64("P==="));
}

TEST(ChorusEndpoints, PublicAddressesByDefault) {
  config::Settings s;
  Endpoints prod = endpoints(s, false);
  EXPECT_EQ(prod.api_base, "https://api.piste.gouv.fr");
  EXPECT_EQ(prod.token_url, "https://oauth.piste.gouv.fr/api/oauth/token");
  Endpoints sandbox = endpoints(s, true);
  EXPECT_EQ(sandbox.api_base, "https://sandbox-api.piste.gouv.fr");
  EXPECT_EQ(sandbox.token_url, "https://sandbox-oauth.piste.gouv.fr/api/oauth/token");
}

TEST(ChorusEndpoints, SettingsChooseAddressesPerEnvironment) {
  config::Settings s;
  s.piste_url = "https://prod.example/";
  s.piste_token_url = "https://prod.example/token";
  // The double trailing slash shows that every trailing slash is stripped, so api_base joins
  // cleanly with paths that start with '/'.
  s.piste_sandbox_url = "https://test.example//";
  s.piste_sandbox_token_url = "https://test.example/token";
  EXPECT_EQ(endpoints(s, false).api_base, "https://prod.example");
  EXPECT_EQ(endpoints(s, false).token_url, "https://prod.example/token");
  EXPECT_EQ(endpoints(s, true).api_base, "https://test.example");
  EXPECT_EQ(endpoints(s, true).token_url, "https://test.example/token");
}

TEST(ChorusEndpoints, PlainHttpOnlyWhenAllowed) {
  EXPECT_EQ(address_problem("https://api.piste.gouv.fr", false), "");
  EXPECT_NE(address_problem("http://127.0.0.1:9", false), "");
  EXPECT_EQ(address_problem("http://127.0.0.1:9", true), "");
  EXPECT_NE(address_problem("ftp://x", true), "");
  // A URL with a scheme but no host is refused even though the scheme is https.
  EXPECT_NE(address_problem("https://", false), "");
}

TEST(ChorusEndpoints, ClientRefusesPlainHttpUnlessAllowed) {
  config::Settings s;
  s.piste_url = "http://127.0.0.1:9";
  // try, FAIL and catch are used instead of EXPECT_THROW so that the status carried by the error
  // can be checked too.
  try {
    Client c(s, false);
    FAIL() << "http address accepted";
  } catch (const ChorusError& e) {
    // The refusal is raised from the constructor, before any call, and carries status 503.
    EXPECT_EQ(e.status, 503);
  }
  s.piste_allow_http = true;
  // The same settings with piste_allow_http set build a Client without throwing.
  EXPECT_NO_THROW(Client(s, false));
}

}  // namespace
}  // namespace tolvane::server::chorus
