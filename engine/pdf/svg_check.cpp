/*
 * Vets an SVG document with a libxml2 SAX parse before it is drawn, returning an empty string or a
 * French reason. Element callbacks refuse depth and count overruns, filters, embedded images,
 * XInclude, and any href or url() that is not a local #id, while recording each element's parent
 * and the ids it refers to. Entity callbacks keep only small plain internal entities and cap how
 * many bytes their lookups add. After parsing, count_instances follows children and references
 * from each root to total the shapes drawn, refusing a cycle or a total past max_instances. All
 * state lives in one Check reached through the parser context.
 */
#include "pdf/svg_check.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

namespace tolvane::engine::pdf {

namespace {

// Compared with each element's namespace URI, so an include element is caught under any prefix.
constexpr std::string_view kXInclude = "http://www.w3.org/2001/XInclude";
// Marks an element with no parent and a reference whose id matches no element.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// ASCII lowercasing through unsigned char, so bytes of UTF-8 text are left as they are.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// 20 000, as French writes it (narrow no-break space).
std::string thousands(std::uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit that starts a group of three counted from the right: for
    // 20000, i = 2 gives (5 − 2) % 3 = 0, hence 20, separator, 000.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += "\u202f";
    out += digits[i];
  }
  return out;
}

// A null pointer becomes an empty view, so callers never test for null.
std::string_view text_of(const xmlChar* s) { return s ? std::string_view(reinterpret_cast<const char*>(s)) : ""; }

// What an element's url(#…) or href points at; resolved once every id is known.
struct Ref {
  std::string id;
  std::uint64_t times = 1;  // a marker is drawn at every vertex
};

struct Node {
  std::uint32_t parent = kNone;
  // This element's slice of Check::refs, filled while its start tag is read.
  std::uint32_t refs_begin = 0, refs_end = 0;
};

struct Check {
  const SvgCheckLimits* limits = nullptr;
  std::string problem;
  std::uint32_t depth = 0;
  // Indexed in start-tag order; an element's index is its position here.
  std::vector<Node> nodes;
  std::vector<std::uint32_t> open;  // the elements being read, innermost last
  std::vector<Ref> refs;
  // From id to element index; emplace keeps the first element that declares an id.
  std::unordered_map<std::string, std::uint32_t> ids;
  // Entities declared so far, against max_entities.
  std::uint32_t entities = 0;
  // Running total of entity lengths looked up, against max_entity_bytes.
  std::uint64_t entity_bytes = 0;
  // Depth of open style elements; text is collected while it is above 0.
  int in_style = 0;
  std::string style_text;
};

// svg_problem stores the Check in the parser context's _private before parsing, and libxml2 passes
// that context as ctx to every SAX callback.
Check& check_of(void* ctx) { return *static_cast<Check*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

// Only the first reason is kept, and the parser is stopped; callbacks that may still arrive test
// problem and return early.
void refuse(void* ctx, std::string why) {
  Check& c = check_of(ctx);
  if (c.problem.empty()) c.problem = std::move(why);
  xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

// The property a url( at `at` belongs to, in "name: value" text ("fill" in
// "fill:url(#a)"); the attribute's own name when there is no colon before it.
std::string property_before(std::string_view text, std::size_t at, std::string_view attribute) {
  // Looks back from the url( for the nearest colon. If a ; or { lies after it, the url sits in a
  // plain attribute value and the attribute name is used. In stroke:red;fill:url(#a) this gives
  // fill; in a marker-start attribute holding url(#m) there is no colon, so it gives marker-start.
  std::size_t colon = text.rfind(':', at);
  std::size_t stop = text.find_last_of(";{", at);
  if (colon == std::string_view::npos || (stop != std::string_view::npos && stop > colon)) return std::string(attribute);
  std::size_t end = colon;
  while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  std::size_t begin = end;
  while (begin > 0 && (std::isalnum(static_cast<unsigned char>(text[begin - 1])) || text[begin - 1] == '-')) --begin;
  return lower(text.substr(begin, end - begin));
}

// Checks the url(…) of a value or a style sheet: only the file's own
// elements (url(#id)) may be named. Their ids go to `found` with the
// property each is under.
bool local_urls_only(void* ctx, std::string_view text, std::string_view attribute,
                     std::vector<std::pair<std::string, std::string>>* found) {
  // Searched lowercased, but ids are taken from the original text, so they keep their case.
  const std::string low = lower(text);
  if (low.find("@import") != std::string::npos) {
    refuse(ctx, "le dessin appelle une feuille de style extérieure (@import).");
    return false;
  }
  // Every url( is checked in turn, and each one must be local.
  for (std::size_t at = low.find("url("); at != std::string::npos; at = low.find("url(", at + 4)) {
    std::string_view rest = trim(text.substr(at + 4));
    // One opening quote is allowed before the target.
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) rest.remove_prefix(1);
    if (rest.empty() || rest.front() != '#') {
      // What is shown to the user stops at a closing bracket or quote and at 60 characters.
      std::string_view shown = rest.substr(0, std::min<std::size_t>(rest.find_first_of(")\"'"), 60));
      refuse(ctx, lower(shown).rfind("data:", 0) == 0
                      ? "le dessin contient un document intégré (adresse data:)."
                      : "le dessin fait référence à un fichier extérieur (« " + std::string(shown) + " »).");
      return false;
    }
    if (found) {
      // The id runs from after # to the first bracket, quote or space: url(#grad) gives rest
      // #grad), end 5, hence grad.
      std::size_t end = rest.find_first_of(")\"' \t\r\n");
      found->emplace_back(property_before(text, at, attribute), std::string(rest.substr(1, end == std::string_view::npos ? end : end - 1)));
    }
  }
  return true;
}

// A "filter" property in style text ("filter: blur(4px)", "filter:url(#f)").
bool names_a_filter(std::string_view text) {
  const std::string low = lower(text);
  for (std::size_t at = low.find("filter"); at != std::string::npos; at = low.find("filter", at + 6)) {
    // An occurrence preceded by a letter, digit, '-', '.' or '#' is part of another name or
    // selector, as in .filter, and is skipped.
    if (at > 0 && (std::isalnum(static_cast<unsigned char>(low[at - 1])) || low[at - 1] == '-' || low[at - 1] == '.' ||
                   low[at - 1] == '#'))
      continue;
    std::size_t after = at + 6;
    while (after < low.size() && std::isspace(static_cast<unsigned char>(low[after]))) ++after;
    // Only a following colon, after optional spaces, makes it a property; a value beginning with
    // none is allowed.
    if (after < low.size() && low[after] == ':') {
      std::size_t v = after + 1;
      while (v < low.size() && std::isspace(static_cast<unsigned char>(low[v]))) ++v;
      if (low.compare(v, 4, "none") != 0) return true;
    }
  }
  return false;
}

// Numbers in a path or a list of points: about two per vertex.
std::uint64_t vertices_of(std::string_view d) {
  // Runs of digits are counted, with a '.' keeping a run going so 1.5 counts once. M0 0 L10 10 L20
  // 0 has six numbers, giving 6 / 2 + 1 = 4 vertices.
  std::uint64_t numbers = 0;
  bool in_number = false;
  for (char ch : d) {
    const bool digit = std::isdigit(static_cast<unsigned char>(ch)) != 0;
    if (digit && !in_number) ++numbers;
    in_number = digit || ch == '.';
  }
  return numbers / 2 + 1;
}

void on_start(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
              int nb_attributes, int, const xmlChar** attributes) {
  Check& c = check_of(ctx);
  if (!c.problem.empty()) return;
  const std::string name = lower(text_of(localname));
  // Depth rises before the test, and on_end lowers it again.
  if (++c.depth > c.limits->max_depth) {
    return refuse(ctx, "le dessin imbrique plus de " + std::to_string(c.limits->max_depth) + " niveaux d'éléments.");
  }
  // nodes.size() is the number of elements accepted so far.
  if (c.nodes.size() >= c.limits->max_elements) {
    return refuse(ctx, "le dessin compte plus de " + thousands(c.limits->max_elements) + " éléments.");
  }
  if (text_of(uri) == kXInclude || name == "include") {
    return refuse(ctx, "le dessin inclut un autre document (xi:include).");
  }
  // The filter element and every fe primitive are refused, except feImage, which gets the image
  // message below.
  if (name == "filter" || (name.size() > 2 && name.compare(0, 2, "fe") == 0 && name != "feimage")) {
    return refuse(ctx, "le dessin utilise un filtre (flou, ombre portée…).");
  }
  if (name == "image" || name == "feimage") {
    return refuse(ctx, "le dessin contient une image intégrée.");
  }

  Node node;
  // The parent is the innermost element still open.
  node.parent = c.open.empty() ? kNone : c.open.back();
  node.refs_begin = node.refs_end = static_cast<std::uint32_t>(c.refs.size());
  const auto index = static_cast<std::uint32_t>(c.nodes.size());
  std::vector<std::pair<std::string, std::string>> urls;  // property, id
  std::uint64_t vertices = 1;
  for (int i = 0; i < nb_attributes; ++i) {
    // SAX2 passes attributes in groups of five: local name, prefix, URI, value start and value
    // end. The value is not nul-terminated, hence the view from a[3] to a[4].
    const xmlChar** a = attributes + i * 5;
    const std::string attr = lower(text_of(a[0]));
    const std::string_view value(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3]));
    // Only local names are compared, so both href and xlink:href land here.
    if (attr == "href") {
      std::string_view v = trim(value);
      if (!v.empty() && v.front() == '#') {
        c.refs.push_back(Ref{std::string(v.substr(1))});
      } else if (name != "a") {  // a link is never followed when drawing
        return refuse(ctx, lower(v.substr(0, 5)) == "data:"
                               ? "le dessin contient un document intégré (adresse data:)."
                               : "le dessin fait référence à un fichier extérieur (« " +
                                     std::string(v.substr(0, 60)) + " »).");
      }
    } else if (attr == "id") {
      // A duplicate id keeps its first element.
      c.ids.emplace(std::string(trim(value)), index);
    } else if (attr == "filter") {
      if (lower(trim(value)) != "none") return refuse(ctx, "le dessin utilise un filtre (flou, ombre portée…).");
    } else if (attr == "d" || attr == "points") {
      // The last d or points attribute of the element sets its vertex estimate.
      vertices = vertices_of(value);
    }
    if (attr == "style" && names_a_filter(value)) {
      return refuse(ctx, "le dessin utilise un filtre (flou, ombre portée…).");
    }
    // Every attribute value, href included, is also scanned for url(), and its local targets are
    // collected.
    if (!local_urls_only(ctx, value, attr, &urls)) return;
  }
  for (auto& [property, id] : urls) {
    // Marker properties take the element's vertex estimate as their count; every other property
    // counts once.
    const bool marker = property.rfind("marker", 0) == 0;
    c.refs.push_back(Ref{std::move(id), marker ? vertices : 1});
  }
  node.refs_end = static_cast<std::uint32_t>(c.refs.size());
  c.nodes.push_back(node);
  // Pushed only once every check has passed, so a refused element never becomes a parent.
  c.open.push_back(index);
  if (name == "style") ++c.in_style;
}

void on_end(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*) {
  Check& c = check_of(ctx);
  if (!c.problem.empty()) return;
  // on_start raised the depth before testing it, so every start tag seen before a refusal is
  // balanced here.
  --c.depth;
  if (!c.open.empty()) c.open.pop_back();
  // The style text is checked as a whole at its closing tag, because one declaration may arrive
  // split over several text callbacks.
  if (c.in_style > 0 && lower(text_of(localname)) == "style") {
    --c.in_style;
    if (names_a_filter(c.style_text)) return refuse(ctx, "le dessin utilise un filtre (flou, ombre portée…).");
    if (!local_urls_only(ctx, c.style_text, "style", nullptr)) return;
    // Cleared only after both checks pass; after a refusal the parser is stopped, so it no longer
    // matters.
    c.style_text.clear();
  }
}

void on_text(void* ctx, const xmlChar* text, int len) {
  Check& c = check_of(ctx);
  // CDATA blocks are routed here too, so a sheet inside CDATA is checked the same way.
  if (c.in_style > 0 && c.problem.empty()) c.style_text.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(len));
}

// An xml-stylesheet processing instruction names an outside sheet and is refused outright.
void on_instruction(void* ctx, const xmlChar* target, const xmlChar*) {
  if (lower(text_of(target)) == "xml-stylesheet")
    refuse(ctx, "le dessin appelle une feuille de style extérieure (xml-stylesheet).");
}

// Only plain internal entities are kept, as old Illustrator files declare
// their namespaces: no entity inside another, no markup, no outside file.
void on_entity(void* ctx, const xmlChar* name, int type, const xmlChar* public_id, const xmlChar* system_id,
               xmlChar* content) {
  // Refused: anything but an internal general entity, more than max_entities, a value over 4096
  // bytes, or a value holding &, < or %, which could nest references or markup. Accepted ones go
  // to libxml2's own handler so they can be looked up later.
  Check& c = check_of(ctx);
  const std::string_view value = text_of(content);
  if (type != XML_INTERNAL_GENERAL_ENTITY || ++c.entities > c.limits->max_entities || value.size() > 4096 ||
      value.find_first_of("&<%") != std::string_view::npos) {
    return refuse(ctx, "le fichier déclare des entités XML imbriquées ou extérieures.");
  }
  xmlSAX2EntityDecl(ctx, name, type, public_id, system_id, content);
}

xmlEntityPtr on_get_entity(void* ctx, const xmlChar* name) {
  Check& c = check_of(ctx);
  // Every lookup that finds an internal entity adds its length plus one, so even an empty entity
  // counts toward max_entity_bytes.
  xmlEntityPtr e = xmlSAX2GetEntity(ctx, name);
  if (e && e->etype == XML_INTERNAL_GENERAL_ENTITY) {
    c.entity_bytes += static_cast<std::uint64_t>(std::max(e->length, 0)) + 1;
    if (c.entity_bytes > c.limits->max_entity_bytes) {
      refuse(ctx, "le fichier répète trop ses entités XML.");
      // Null after a refusal, so the entity is not used.
      return nullptr;
    }
  }
  return e;
}

void on_attribute_decl(void* ctx, const xmlChar*, const xmlChar*, int, int, const xmlChar*, xmlEnumerationPtr tree) {
  // Freed here because libxml2's own handler, which would take the tree, is not called.
  if (tree) xmlFreeEnumeration(tree);
  refuse(ctx, "le fichier déclare des attributs par défaut.");
}

// Unparsed entities name outside files and are always refused.
void on_unparsed(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
  refuse(ctx, "le fichier déclare des entités XML imbriquées ou extérieures.");
}

// Swallows libxml2's structured errors; failure is read from wellFormed and check.problem instead.
void quiet(void*, xmlErrorPtr) {}

// Elements drawn once every <use> and url(#…) is followed, each target
// counted with everything it holds; a loop is refused.
std::string count_instances(const Check& c, const SvgCheckLimits& limits) {
  const std::size_t n = c.nodes.size();
  // No elements means nothing is drawn and nothing is refused.
  if (n == 0) return {};
  // Totals saturate at max_instances + 1, so sums and products never overflow yet still exceed the
  // limit.
  const std::uint64_t cap = limits.max_instances + 1;
  // Edges: the children of each element, then what it refers to.
  std::vector<std::uint32_t> degree(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (c.nodes[i].parent != kNone) ++degree[c.nodes[i].parent];
    degree[i] += c.nodes[i].refs_end - c.nodes[i].refs_begin;
  }
  std::vector<std::uint32_t> offset(n + 1, 0);
  // A prefix sum: element i's edges occupy offset[i] up to offset[i + 1].
  for (std::size_t i = 0; i < n; ++i) offset[i + 1] = offset[i] + degree[i];
  std::vector<std::pair<std::uint32_t, std::uint64_t>> edges(offset[n]);
  // A write cursor per element, starting at its offset.
  std::vector<std::uint32_t> fill(offset.begin(), offset.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    // A child edge always counts once.
    if (c.nodes[i].parent != kNone) edges[fill[c.nodes[i].parent]++] = {static_cast<std::uint32_t>(i), 1};
    for (std::uint32_t r = c.nodes[i].refs_begin; r < c.nodes[i].refs_end; ++r) {
      // Ids are resolved only now, so a reference may point to an element declared later in the
      // file.
      auto it = c.ids.find(c.refs[r].id);
      // A reference to nothing draws nothing.
      edges[fill[i]++] = it == c.ids.end() ? std::pair<std::uint32_t, std::uint64_t>{kNone, 0}
                                           : std::pair<std::uint32_t, std::uint64_t>{it->second, c.refs[r].times};
    }
  }

  // opened means the element is on the current depth-first path; done means its cost is known.
  enum : std::uint8_t { fresh, opened, done };
  std::vector<std::uint8_t> state(n, fresh);
  std::vector<std::uint64_t> cost(n, 0);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;  // element, next edge
  // Walks start only from elements with no parent, and every other element hangs below one of
  // them, so each element is reached.
  for (std::uint32_t root = 0; root < n; ++root) {
    if (c.nodes[root].parent != kNone || state[root] != fresh) continue;
    state[root] = opened;
    stack.push_back({root, 0});
    while (!stack.empty()) {
      auto& [v, next] = stack.back();
      // Edges are taken one at a time, and the walk descends into each fresh target before the
      // element's total is computed.
      if (next < degree[v]) {
        const std::uint32_t t = edges[offset[v] + next++].first;
        if (t == kNone) continue;
        // Reaching an element still on the path means a cycle, such as a use whose href names one
        // of its own ancestors.
        if (state[t] == opened) return "le dessin se reprend lui-même (référence circulaire).";
        if (state[t] == fresh) {
          state[t] = opened;
          stack.push_back({t, 0});
        }
        continue;
      }
      // Post-order: an element costs 1 plus each target's cost times its count. A g with 3 rects
      // costs 4; a path with marker-end on a 4-vertex estimate, whose marker holds one circle
      // (cost 2), adds 8.
      std::uint64_t total = 1;
      for (std::uint32_t e = offset[v]; e < offset[v] + degree[v]; ++e) {
        auto [t, times] = edges[e];
        if (t == kNone) continue;
        // Saturates at cap instead of multiplying whenever the product would exceed it.
        const std::uint64_t add = cost[t] > cap / std::max<std::uint64_t>(times, 1) ? cap : cost[t] * times;
        total = std::min(cap, total + add);
      }
      cost[v] = total;
      state[v] = done;
      // Refused as soon as one element passes the limit, without finishing the walk.
      if (total > limits.max_instances)
        return "le dessin répète ses formes plus de " + thousands(limits.max_instances) +
               " fois (<use>, motifs ou marqueurs imbriqués).";
      stack.pop_back();
    }
  }
  return {};
}

}  // namespace

std::string svg_problem(std::string_view bytes, const SvgCheckLimits& limits) {
  const std::string malformed(kSvgMalformed);
  // xmlCreateMemoryParserCtxt takes an int length, so anything larger is treated as malformed.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return malformed;
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
  if (!ctxt) return malformed;
  Check check;
  check.limits = &limits;
  // Lets every callback find the Check through check_of.
  ctxt->_private = &check;

  // SAX2's own handlers keep the few declarations the internal subset makes;
  // elements and text only go through ours, so no tree is built.
  xmlSAXHandler* sax = ctxt->sax;
  // Installs libxml2's default SAX2 handlers; the fields below then replace or clear the ones that
  // matter.
  xmlSAXVersion(sax, 2);
  sax->startElementNs = on_start;
  sax->endElementNs = on_end;
  sax->characters = on_text;
  sax->cdataBlock = on_text;
  // Whitespace, comments and entity references produce no callback at all.
  sax->ignorableWhitespace = nullptr;
  sax->processingInstruction = on_instruction;
  sax->comment = nullptr;
  sax->reference = nullptr;
  sax->entityDecl = on_entity;
  sax->getEntity = on_get_entity;
  sax->attributeDecl = on_attribute_decl;
  sax->unparsedEntityDecl = on_unparsed;
  sax->externalSubset = nullptr;  // never read, wherever it says it is
  // No external entity is ever resolved.
  sax->resolveEntity = nullptr;
  sax->warning = nullptr;
  sax->error = nullptr;
  sax->fatalError = nullptr;
  sax->serror = quiet;
  // NONET forbids network access during the parse, and the error flags keep libxml2 from printing
  // diagnostics.
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // Entity references are not substituted into the content, the external subset is not loaded, and
  // nothing is validated.
  ctxt->replaceEntities = 0;
  ctxt->loadsubset = 0;
  ctxt->validate = 0;

  xmlParseDocument(ctxt);
  const bool well_formed = ctxt->wellFormed != 0;
  // The default SAX2 declaration handlers may have built a document to hold the internal subset;
  // it is freed here with the context.
  if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
  ctxt->myDoc = nullptr;
  xmlFreeParserCtxt(ctxt);

  // A refusal stops the parser mid-document, so its reason is returned before the well-formedness
  // result is consulted.
  if (!check.problem.empty()) return check.problem;
  if (!well_formed) return malformed;
  // Counting waits for the whole document, because references may name ids that appear later.
  return count_instances(check, limits);
}

}  // namespace tolvane::engine::pdf
