// A small indenting XML writer: elements are opened and closed in order, text
// and attribute values are escaped, and characters XML 1.0 cannot carry are
// dropped so that the output is always well-formed.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::engine::facturx {

using Attributes = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// &, <, > and the double quote as entities; the apostrophe is kept. Control
// characters other than tab, line feed and carriage return are dropped, and
// bytes that are not UTF-8 become U+FFFD.
std::string escape_xml(std::string_view text);

class XmlWriter {
 public:
  XmlWriter();

  void open(std::string_view name, Attributes attributes = {});
  void close();
  // <name attrs>text</name>
  void leaf(std::string_view name, std::string_view text, Attributes attributes = {});
  void comment(std::string_view text);

  // The document; every opened element must have been closed.
  std::string finish();

 private:
  void indent();
  void start_tag(std::string_view name, Attributes attributes);

  std::string out_;
  std::vector<std::string> open_;
};

}  // namespace tolvane::engine::facturx
