#include "rest/admin/numbering.h"

#include <boost/json.hpp>

#include <cstdio>
#include <regex>

namespace tolvane::server::rest::admin {

namespace json = boost::json;

NumberingConfig numbering_config(const json::value& profile_numbering, const std::string& kind) {
  NumberingConfig c;
  c.prefix = kind == "devis" ? "D" : kind == "avoirs" ? "AV" : "F";
  if (!profile_numbering.is_object()) return c;
  auto* k = profile_numbering.get_object().if_contains(kind);
  if (!k || !k->is_object()) return c;
  auto take = [&](const char* name, std::string& field) {
    auto* v = k->get_object().if_contains(name);
    if (v && v->is_string()) field = std::string(v->get_string());
  };
  take("prefix", c.prefix);
  take("pattern", c.pattern);
  take("period", c.period);
  return c;
}

std::string counter_key(const std::string& kind, const std::string& period, const std::tm& date) {
  char buf[64];
  int year = date.tm_year + 1900;
  if (period == "yearly") {
    std::snprintf(buf, sizeof buf, "%d", year);
  } else if (period == "quarterly") {
    std::snprintf(buf, sizeof buf, "%d-T%d", year, date.tm_mon / 3 + 1);
  } else if (period == "monthly") {
    std::snprintf(buf, sizeof buf, "%d-%02d", year, date.tm_mon + 1);
  } else {
    return kind;
  }
  return kind + ":" + buf;
}

std::optional<long long> counter_value(const NumberingConfig& config, const std::string& numero) {
  static const std::pair<const char*, const char*> tokens[] = {
      {"{PREFIX}", nullptr}, {"{YYYY}", "\\d{4}"}, {"{YY}", "\\d{2}"}, {"{MM}", "\\d{2}"}, {"{Q}", "[1-4]"},
      {"{####}", "(\\d{4,})"}, {"{###}", "(\\d{3,})"}, {"{##}", "(\\d{2,})"}, {"{#}", "(\\d+)"},
  };
  auto escape = [](const std::string& text) {
    std::string out;
    for (char ch : text) {
      if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) out.push_back('\\');
      out.push_back(ch);
    }
    return out;
  };
  std::string regex;
  bool has_value = false;
  for (std::size_t i = 0; i < config.pattern.size();) {
    bool matched = false;
    for (const auto& [token, re] : tokens) {
      std::string t = token;
      if (config.pattern.compare(i, t.size(), t) != 0) continue;
      regex += re ? re : escape(config.prefix);
      if (re && re[0] == '(') has_value = true;  // the first group holds the value
      i += t.size();
      matched = true;
      break;
    }
    if (!matched) regex += escape(std::string(1, config.pattern[i++]));
  }
  if (!has_value) return std::nullopt;
  std::smatch m;
  if (!std::regex_match(numero, m, std::regex(regex)) || m.size() < 2) return std::nullopt;
  try {
    return std::stoll(m[1].str());
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace tolvane::server::rest::admin
