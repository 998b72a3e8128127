// Any request to the table API, on a real SQLite store: answered with a
// status below 500 and a JSON body, whatever the body, the target and the
// headers. Input: a first line "<method><caller> <target>", the body after.
//   method: G get, P post, M post merging duplicates, U patch, D delete,
//           R post to /rpc/<target>
//   caller: a or b (two accounts), A or B asking for a single object
#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>
#include <string_view>

#include "testing/rest_client.h"

namespace {

namespace testing = tolvane::server::testing;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "rest_body: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One store for the whole run: rows written by earlier inputs meet later
  // ones, as in a live database.
  static testing::RestClient api;
  static const std::string users[] = {"11111111-1111-4111-8111-111111111111", "22222222-2222-4222-8222-222222222222"};

  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t eol = input.find('\n');
  std::string_view head = input.substr(0, eol);
  std::string body(eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1));
  if (head.size() < 3 || head[2] != ' ') return -1;
  std::string target(head.substr(3));
  if (target.empty() || target.front() != '/') return -1;

  std::string method;
  std::map<std::string, std::string> headers;
  switch (head[0]) {
    case 'G': method = "GET"; break;
    case 'P': method = "POST"; break;
    case 'M':
      method = "POST";
      headers["prefer"] = "return=representation,resolution=merge-duplicates";
      break;
    case 'U': method = "PATCH"; break;
    case 'D': method = "DELETE"; break;
    case 'R':
      method = "POST";
      target = "/rpc" + target;
      break;
    default: return -1;
  }
  char who = head[1];
  if (who != 'a' && who != 'b' && who != 'A' && who != 'B') return -1;
  if (who == 'A' || who == 'B') headers["accept"] = "application/vnd.pgrst.object+json";
  const std::string& user = users[(who == 'b' || who == 'B') ? 1 : 0];

  tolvane::server::http::Response r;
  try {
    r = api.call(user, method, target, body, headers);
  } catch (const std::exception& e) {
    fail(std::string("exception escaped the service: ") + e.what());
  }
  if (r.status < 200 || r.status >= 500) fail("status " + std::to_string(r.status) + ": " + r.body);
  if (!r.body.empty()) {
    boost::system::error_code ec;
    boost::json::parse(r.body, ec);
    if (ec) fail("answer is not JSON: " + r.body.substr(0, 200));
  }
  return 0;
}
