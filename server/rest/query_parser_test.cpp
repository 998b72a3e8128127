/*
 * Feeds the parser query strings decoded by http::parse_query, so percent-encoded commas and
 * quotes reach split_list as clients send them. The tests cover the accepted grammar, check that
 * filter values are kept verbatim as strings, and check that each unsupported or malformed form
 * throws ApiError.
 */
#include <gtest/gtest.h>

#include "http/query.h"
#include "rest/api_error.h"
#include "rest/query_parser.h"

namespace tolvane::server::rest {
namespace {

ParsedQuery parse(const std::string& query) { return parse_query(http::parse_query(query)); }

TEST(QueryParser, ReadsTheGrammarClientsSend) {
  ParsedQuery q = parse(
      "select=id%2Cnumero&user_id=eq.abc&cle=eq.factures%3A2026&statut=in.(brouillon%2C%22a%2Cb%22%2Cemise)"
      "&ville=not.is.null&order=date_facture.desc.nullslast%2Ccreated_at.desc&limit=1&offset=5");
  EXPECT_EQ(q.select, (std::vector<std::string>{"id", "numero"}));
  ASSERT_EQ(q.filters.size(), 4u);
  // Filter 0 is user_id. In filter 1, %3A decodes to a colon that stays inside the value.
  EXPECT_EQ(q.filters[1].values[0].as_string(), "factures:2026");
  EXPECT_EQ(q.filters[2].op, store::Op::in);
  ASSERT_EQ(q.filters[2].values.size(), 3u);
  // The quoted item keeps its comma as part of a single value.
  EXPECT_EQ(q.filters[2].values[1].as_string(), "a,b");
  EXPECT_TRUE(q.filters[3].negate);
  EXPECT_EQ(q.filters[3].op, store::Op::is);
  EXPECT_TRUE(q.filters[3].values[0].is_null());
  ASSERT_EQ(q.orders.size(), 2u);
  EXPECT_FALSE(q.orders[0].ascending);
  EXPECT_EQ(q.orders[0].nulls_first, false);
  EXPECT_EQ(q.limit, 1);
  EXPECT_EQ(q.offset, 5);
  EXPECT_TRUE(parse("select=*").select.empty());
}

TEST(QueryParser, ValuesStayValuesWhateverTheyHold) {
  ParsedQuery q = parse("nom=eq.x'%3B%20DROP%20TABLE%20clients%3B--");
  ASSERT_EQ(q.filters.size(), 1u);
  // The whole text stays one literal string value, with every character unchanged.
  EXPECT_EQ(q.filters[0].values[0].as_string(), "x'; DROP TABLE clients;--");
}

TEST(QueryParser, RefusesWhatItDoesNotUnderstand) {
  // Each string fails a different check: embedding, a cast, an unknown operator, a missing dot, an
  // unknown sort modifier, a negative or non-numeric limit, or/and, an unclosed or trailing in.
  // list, and ";" in a column name.
  for (const char* bad : {"select=nom,clients(*)", "select=a::text", "nom=zz.1", "nom=eq", "order=nom.sideways",
                          "limit=-1", "limit=abc", "or=(a.eq.1,b.eq.2)", "statut=in.(a,b", "statut=in.(1);DROP",
                          "nom%3B=eq.1", "nom=is.maybe", "on_conflict=user_id;x"}) {
    EXPECT_THROW(parse(bad), ApiError) << bad;
  }
}

}  // namespace
}  // namespace tolvane::server::rest
