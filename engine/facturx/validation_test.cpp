// Every fixture's XML through the EN 16931 validation kit (XSD + CEN
// schematron), and its totals against what the fixture expects.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "facturx/fixtures_test.h"
#include "facturx/invoice_xml.h"

namespace tolvane::engine::facturx {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing::load_fixture;
using testing::section;
using testing::texts;

// Splits PATH on ':' and checks each directory for an executable with this name. An empty segment,
// including one left by a trailing colon, is checked as "/program".
bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p = path;
  for (std::size_t start = 0; start <= p.size();) {
    std::size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    if (::access((p.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The kit lives in a shared/ folder beside the repository or one of its
// parents (a clone may sit deeper than the working copy);
// TOLVANE_FACTURX_VALIDATOR points elsewhere. Empty when it is nowhere.
std::string validator() {
  // A non-empty value wins without checking that the file exists.
  const char* env = std::getenv("TOLVANE_FACTURX_VALIDATOR");
  if (env && *env) return env;
  // The grandparent of ENGINE_TESTDATA is taken as the repository. The search starts at its parent
  // and climbs one directory at a time.
  fs::path repo = fs::path(ENGINE_TESTDATA).parent_path().parent_path();
  for (fs::path dir = repo.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    fs::path kit = dir / "shared" / "validation" / "validate-facturx";
    if (fs::exists(kit)) return kit.string();
    // The parent of the root is the root itself, so without this stop the loop would never end.
    if (dir == dir.root_path()) break;
  }
  return {};
}

// What the kit needs besides itself; empty when everything is there.
std::string missing_tools() {
  // Each missing piece is appended with a leading space, so the skip message can print it straight
  // after "missing:".
  std::string missing;
  if (!on_path("java")) missing += " java (default-jre-headless)";
  const char* jar = std::getenv("SAXON_JAR");
  // SAXON_JAR, when set and non-empty, replaces the default jar path.
  if (!fs::exists(jar && *jar ? jar : "/usr/share/java/Saxon-HE.jar")) missing += " Saxon-HE (libsaxonhe-java)";
  if (!on_path("xmllint")) missing += " xmllint (libxml2-utils)";
  return missing;
}

// status stays -1 when popen fails or the script does not exit normally.
struct ValidatorRun {
  int status = -1;
  std::string output;
};

ValidatorRun run_validator(const fs::path& file) {
  // stderr is merged into the pipe, so a failure message carries the kit's whole report. Both
  // paths are single-quoted for the shell.
  std::string cmd = "bash '" + validator() + "' --no-locations '" + file.string() + "' 2>&1";
  ValidatorRun r;
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.output.append(buf.data(), n);
  int st = ::pclose(pipe);
  // A script killed by a signal leaves -1, which fails the status check.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

class FixtureValidation : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureValidation, PassesTheEn16931KitWithTheExpectedTotals) {
  // The fixture supplies the invoice, the profile and the options; its expected values sit under
  // "expect".
  auto fx = load_fixture(GetParam());
  InvoiceXml out = build_invoice_xml(fx.facture, fx.profil, fx.options);
  const auto& expect = fx.json.as_object().at("expect").as_object();

  // Totals are compared as strings, so the decimal formatting must match the fixture exactly, not
  // just the amount.
  auto summary = section(out.xml, "ram:SpecifiedTradeSettlementHeaderMonetarySummation");
  EXPECT_EQ(texts(summary, "ram:LineTotalAmount").at(0), expect.at("line_total").as_string());
  EXPECT_EQ(texts(summary, "ram:TaxTotalAmount").at(0), expect.at("tax_total").as_string());
  EXPECT_EQ(texts(summary, "ram:GrandTotalAmount").at(0), expect.at("grand_total").as_string());
  // Received deposits are prepaid; otherwise the whole total is due.
  auto due = expect.find("due_payable");
  EXPECT_EQ(texts(summary, "ram:DuePayableAmount").at(0),
            (due != expect.end() ? due->value() : expect.at("grand_total")).as_string());
  EXPECT_EQ(texts(summary, "ram:TotalPrepaidAmount").size(), due != expect.end() ? 1u : 0u);
  // The type code defaults to 380 when the fixture names none.
  auto type = expect.find("type_code");
  EXPECT_EQ(texts(section(out.xml, "rsm:ExchangedDocument"), "ram:TypeCode").at(0),
            type != expect.end() ? std::string(type->value().as_string()) : "380");
  if (auto it = expect.find("lines"); it != expect.end()) {
    EXPECT_EQ(texts(out.xml, "ram:LineID").size(), static_cast<std::size_t>(it->value().as_int64()));
  }
  if (auto it = expect.find("units"); it != expect.end()) {
    std::vector<std::string> units;
    for (const auto& u : it->value().as_array()) units.emplace_back(u.as_string());
    EXPECT_EQ(testing::attributes(out.xml, "ram:BilledQuantity", "unitCode"), units);
  }
  // Gaps are compared in order, both the field and the stored and written cents.
  const auto& gaps = expect.at("gaps").as_array();
  ASSERT_EQ(out.gaps.size(), gaps.size());
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    const auto& g = gaps[i].as_object();
    EXPECT_EQ(out.gaps[i].field, g.at("field").as_string());
    EXPECT_EQ(out.gaps[i].stored_cents, g.at("stored").as_int64());
    EXPECT_EQ(out.gaps[i].written_cents, g.at("written").as_int64());
  }

  // Without the kit the XML's own checks above still ran; say loudly that
  // the standard's rules did not.
  if (validator().empty()) GTEST_SKIP() << "EN 16931 kit not found beside the repository (set TOLVANE_FACTURX_VALIDATOR)";
  // Like a missing kit, missing tools skip the test only after all the XML checks above have run.
  if (std::string missing = missing_tools(); !missing.empty())
    GTEST_SKIP() << "EN 16931 kit not run, missing:" << missing;
  // The process id in the name keeps concurrent runs of the same fixture from sharing a file.
  fs::path file = fs::temp_directory_path() / ("facturx-" + GetParam() + "-" + std::to_string(::getpid()) + ".xml");
  std::ofstream(file, std::ios::binary) << out.xml;
  ValidatorRun r = run_validator(file);
  // The file is removed right after the run, before the results are checked.
  fs::remove(file);
  EXPECT_EQ(r.status, 0) << r.output;
  // Both the exit code and the kit's PASS summary line must hold.
  EXPECT_NE(r.output.find("EN16931: 0 fatal, 0 warnings; XSD: valid -> PASS"), std::string::npos) << r.output;
}

// The fixture name becomes the test name, so it must be a valid test-name suffix.
INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureValidation, ::testing::ValuesIn(testing::fixture_names()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tolvane::engine::facturx
