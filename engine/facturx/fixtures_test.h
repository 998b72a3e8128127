// Test helpers (built into the tests only): fixtures of engine/testdata/facturx and reading elements
// back from written XML.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "facturx/invoice_xml.h"
#include "model/records.h"

namespace tolvane::engine::facturx::testing {

struct Fixture {
  std::string name;
  boost::json::value json;
  model::Facture facture;
  model::Profil profil;
  Options options;
};

std::filesystem::path fixtures_dir();
std::vector<std::string> fixture_names();
Fixture load_fixture(const std::string& name);

// Texts of every <tag ...>text</tag> in document order (empty elements give "").
std::vector<std::string> texts(std::string_view xml, std::string_view tag);
// The part of the document inside the first <tag ...> ... </tag>.
std::string_view section(std::string_view xml, std::string_view tag);
// Values of an attribute on every element named tag.
std::vector<std::string> attributes(std::string_view xml, std::string_view tag, std::string_view attribute);

}  // namespace tolvane::engine::facturx::testing
