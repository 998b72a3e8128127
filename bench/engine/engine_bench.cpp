// The benchmark invoice rendered by the engine, timed in this process.
//   engine_bench REQUEST.json WARMUPS RUNS [OUT.pdf] [--facturx]
// With --facturx each document is the Factur-X PDF/A-3 (the plain PDF, its
// CII XML and the PDF/A conversion with embedded font subsets).
// Prints one JSON line: median time per document, bytes, pages, and the
// growth of the peak resident memory during the first rendering.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/json/parse.hpp>

#include "documents/document_pdf.h"
#include "facturx/facturx_pdf.h"
#include "facturx/invoice_xml.h"
#include "model/records_json.h"

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long status_kb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, field.size() + 1, field + ":") == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// Resets the peak resident size to the current one, so that the peak after
// a rendering is that rendering's own, whatever the libraries' start-up used.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

int count_pages(const std::vector<std::uint8_t>& pdf) {
  std::string s(pdf.begin(), pdf.end());
  int n = 0;
  for (auto p = s.find("/Type /Page"); p != std::string::npos; p = s.find("/Type /Page", p + 1))
    if (s.compare(p, 12, "/Type /Pages") != 0) ++n;
  return n;
}

std::vector<std::uint8_t> render(const std::string& request, bool facturx) {
  auto pdf = tolvane::engine::render_document_pdf(request);
  if (!facturx) return pdf.bytes;
  auto v = boost::json::parse(request);
  auto facture = tolvane::engine::model::facture_from_json(v.at("document"));
  auto profil = tolvane::engine::model::profil_from_json(v.at("profil"));
  auto xml = tolvane::engine::facturx::build_invoice_xml(facture, profil).xml;
  std::string out = tolvane::engine::facturx::make_facturx_pdf(
      std::string_view(reinterpret_cast<const char*>(pdf.bytes.data()), pdf.bytes.size()), xml);
  return {out.begin(), out.end()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: engine_bench REQUEST.json WARMUPS RUNS [OUT.pdf]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string request = ss.str();
  int warmups = std::stoi(argv[2]), runs = std::stoi(argv[3]);
  const bool facturx = argc > 5 && std::string(argv[5]) == "--facturx";

  reset_peak();
  long before = status_kb("VmRSS");
  auto first = render(request, facturx);
  long grown = status_kb("VmHWM") - before;

  for (int i = 0; i < warmups; ++i) render(request, facturx);
  std::vector<double> times;
  std::size_t bytes = first.size();
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    auto pdf = render(request, facturx);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    bytes = pdf.size();
  }
  std::sort(times.begin(), times.end());
  std::size_t mid = times.size() / 2;
  double median = times.size() % 2 ? times[mid] : (times[mid - 1] + times[mid]) / 2;
  if (argc > 4) {
    std::ofstream out(argv[4], std::ios::binary);
    out.write(reinterpret_cast<const char*>(first.data()), static_cast<std::streamsize>(first.size()));
  }
  int pages = count_pages(first);
  std::printf("{\"renderer\":\"%s\",\"median_ms\":%.4f,\"bytes\":%zu,\"pages\":%d,\"peak_rss_growth_kb\":%ld}\n",
              facturx ? "engine+facturx" : "engine", median,
              bytes, pages, grown);
  return 0;
}
