// Any query string: parsed or refused with ApiError, nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "http/query.h"
#include "rest/api_error.h"
#include "rest/query_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  namespace rest = tolvane::server::rest;
  try {
    rest::parse_query(tolvane::server::http::parse_query(text));
  } catch (const rest::ApiError&) {
    // a refusal is an answer
  }
  try {
    rest::split_list(text);
  } catch (const rest::ApiError&) {
  }
  return 0;
}
