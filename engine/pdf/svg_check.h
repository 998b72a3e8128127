// A quick look at an SVG before anything draws it. librsvg follows what the
// file asks for: filters, inclusions of other documents (data: addresses
// included), references to outside files, <use> chains that multiply one
// shape millions of times. Such files are refused here, from one streaming
// pass of libxml2 (no network, no entity substitution, no tree).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::engine::pdf {

struct SvgCheckLimits {
  std::uint32_t max_depth = 64;             // nested elements
  std::uint32_t max_elements = 20'000;      // elements in the file
  std::uint64_t max_instances = 50'000;     // elements drawn once <use> and url(#…) are followed
  std::uint32_t max_entities = 64;          // simple internal entities (old Illustrator files)
  std::uint64_t max_entity_bytes = 64 * 1024;  // text all their references stand for
};

// Empty when the drawing may be rasterised; otherwise a French clause saying
// why not, starting in lower case ("le dessin utilise un filtre…"), for the
// caller to put after its own words.
std::string svg_problem(std::string_view bytes, const SvgCheckLimits& limits = {});

// The clause for a file that is not well-formed XML.
inline constexpr std::string_view kSvgMalformed = "le fichier n'est pas un dessin SVG valide.";

}  // namespace tolvane::engine::pdf
