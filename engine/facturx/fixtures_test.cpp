/*
 * Loads the JSON fixtures of the facturx test data directory into Fixture records, and reads
 * element texts, sections and attribute values back out of written XML by plain string search.
 * load_fixture parses one fixture by name, and fixture_names lists the stems available to it.
 * texts, section and attributes all start from find_tag, which returns the offset just past a tag
 * name. They then search from there for the '>' and the matching closing tag, without handling
 * nesting.
 */
#include "facturx/fixtures_test.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <boost/json/parse.hpp>

#include "model/records_json.h"

namespace tolvane::engine::facturx::testing {

namespace fs = std::filesystem;

fs::path fixtures_dir() { return fs::path(ENGINE_TESTDATA) / "facturx"; }

std::vector<std::string> fixture_names() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fixtures_dir()))
    if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
  // Sorting gives a stable order, since directory iteration order is unspecified.
  std::sort(names.begin(), names.end());
  return names;
}

Fixture load_fixture(const std::string& name) {
  std::ifstream in(fixtures_dir() / (name + ".json"));
  if (!in) throw std::runtime_error("fixture not found: " + name);
  std::stringstream ss;
  ss << in.rdbuf();
  Fixture f;
  f.name = name;
  f.json = boost::json::parse(ss.str());
  const auto& o = f.json.as_object();
  f.facture = model::facture_from_json(o.at("document"));
  f.profil = model::profil_from_json(o.at("profil"));
  // "preceding" is optional; when present, both numero and date_emission must be JSON strings or
  // the accessors throw.
  if (auto it = o.find("preceding"); it != o.end()) {
    const auto& p = it->value().as_object();
    f.options.preceding = PrecedingInvoice{std::string(p.at("numero").as_string()),
                                           std::string(p.at("date_emission").as_string())};
  }
  return f;
}

namespace {

// Position just after the name of the next element `tag` at or after `from`.
std::size_t find_tag(std::string_view xml, std::string_view tag, std::size_t from) {
  std::string open = "<" + std::string(tag);
  for (std::size_t p = xml.find(open, from); p != std::string_view::npos; p = xml.find(open, p + 1)) {
    char next = p + open.size() < xml.size() ? xml[p + open.size()] : '\0';
    // Checking the character after the name keeps a search for ram:ID from matching <ram:IDX.
    if (next == '>' || next == ' ' || next == '/') return p + open.size();
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<std::string> texts(std::string_view xml, std::string_view tag) {
  std::vector<std::string> out;
  for (std::size_t p = find_tag(xml, tag, 0); p != std::string_view::npos; p = find_tag(xml, tag, p)) {
    std::size_t end = xml.find('>', p);
    // A self-closing element such as <ram:X/> gives an empty string.
    if (xml[end - 1] == '/') {
      out.emplace_back();
      continue;
    }
    std::size_t close = xml.find("</" + std::string(tag) + ">", end);
    out.emplace_back(xml.substr(end + 1, close - end - 1));
  }
  return out;
}

std::string_view section(std::string_view xml, std::string_view tag) {
  std::size_t p = find_tag(xml, tag, 0);
  if (p == std::string_view::npos) return {};
  std::size_t close = xml.find("</" + std::string(tag) + ">", p);
  if (close == std::string_view::npos) return {};
  // The view starts right after the tag name, so it includes the opening tag's attributes and its
  // '>'.
  return xml.substr(p, close - p);
}

std::vector<std::string> attributes(std::string_view xml, std::string_view tag, std::string_view attribute) {
  std::vector<std::string> out;
  std::string key = " " + std::string(attribute) + "=\"";
  for (std::size_t p = find_tag(xml, tag, 0); p != std::string_view::npos; p = find_tag(xml, tag, p)) {
    std::size_t end = xml.find('>', p);
    // Cutting at '>' confines the search to the opening tag; starting at p - 1 lets the key's
    // leading space sit directly after the name. Elements without the attribute are skipped.
    std::size_t a = xml.substr(0, end).find(key, p - 1);
    if (a == std::string_view::npos) continue;
    a += key.size();
    out.emplace_back(xml.substr(a, xml.find('"', a) - a));
  }
  return out;
}

}  // namespace tolvane::engine::facturx::testing
