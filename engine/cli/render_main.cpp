// tolvane-render: the PDF of a quote or an invoice from a JSON file, for
// support and tests.
//   tolvane-render [--out FILE] [--logo IMAGE] REQUEST.json
// REQUEST.json: {"type": "devis"|"facture", "document": {…}, "profil": {…}}.
// Prints the document's default file name; writes the PDF to FILE, or under
// that name in the current folder.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "documents/document_pdf.h"

namespace {

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int usage() {
  std::cerr << "usage: tolvane-render [--out FILE] [--logo IMAGE] REQUEST.json\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, logo, input;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--out" || a == "--logo") && i + 1 < argc) {
      (a == "--out" ? out : logo) = argv[++i];
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else if (!a.empty() && a[0] != '-' && input.empty()) {
      input = a;
    } else {
      return usage();
    }
  }
  if (input.empty()) return usage();
  auto json = read_file(input);
  if (!json) {
    std::cerr << "tolvane-render: cannot read " << input << "\n";
    return 1;
  }
  // The logo given on the command line stands for whatever address the
  // profile holds.
  tolvane::engine::LogoLoader loader;
  if (!logo.empty()) loader = [&logo](std::string_view) { return read_file(logo); };
  try {
    auto pdf = tolvane::engine::render_document_pdf(*json, loader);
    std::string path = out.empty() ? pdf.file_name : out;
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(pdf.bytes.data()), static_cast<std::streamsize>(pdf.bytes.size()));
    if (!file) {
      std::cerr << "tolvane-render: cannot write " << path << "\n";
      return 1;
    }
    std::cout << pdf.file_name << "\n";
  } catch (const std::exception& e) {
    std::cerr << "tolvane-render: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
