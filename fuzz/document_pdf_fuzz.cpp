// Any request of the "document-pdf" function, read as the server reads it:
// a PDF with a file name, or a refusal (std::invalid_argument). The PDF
// writer's own failure (std::runtime_error) is answered as a server error;
// any other exception would be a fault in reading the records.
#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

#include "documents/document_pdf.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "document_pdf: %s\n", what.c_str());
  std::abort();
}

// Logos reach the engine normalised at upload: a real one is drawn whenever
// the profile names any address.
std::optional<std::string> logo(std::string_view url) {
  static const std::string bytes = [] {
    std::ifstream in(FUZZ_TESTDATA "/logo.png", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  if (url.empty()) return std::nullopt;
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  boost::json::parse_options options;
  options.max_depth = 64;  // as the server reads function bodies
  boost::system::error_code ec;
  boost::json::value request = boost::json::parse(text, ec, {}, options);
  if (ec) return -1;
  try {
    auto pdf = tolvane::engine::render_document_pdf(request, logo);
    std::string_view bytes(reinterpret_cast<const char*>(pdf.bytes.data()), pdf.bytes.size());
    if (bytes.substr(0, 5) != "%PDF-" || bytes.rfind("%%EOF") == std::string_view::npos ||
        bytes.size() - bytes.rfind("%%EOF") > 8)
      fail("not a whole PDF");
    if (pdf.file_name.size() < 5 || pdf.file_name.substr(pdf.file_name.size() - 4) != ".pdf" ||
        pdf.file_name.find('/') != std::string::npos)
      fail("file name " + pdf.file_name);
  } catch (const std::invalid_argument&) {
  } catch (const std::exception& e) {
    if (typeid(e) != typeid(std::runtime_error)) fail(std::string(typeid(e).name()) + ": " + e.what());
  }
  return 0;
}
