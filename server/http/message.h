// Plain request and response records shared by every service. Kept free of
// Boost.Beast so that services compile without the HTTP stack.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::server::http {

struct Request {
  std::string method;  // upper case: GET, POST, ...
  std::string path;    // percent-decoded path, without the query
  std::string query;   // raw query string, without '?'
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string remote;  // peer address, for rate limits and logs
  std::string account;  // whose turn the request takes (user, else client address)

  // Value of a header, empty when absent. `name` must be lower case.
  std::string header(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  void set_header(std::string name, std::string value);
  const std::string* find_header(std::string_view name) const;

  static Response json(int status, std::string body);
  static Response text(int status, std::string body, std::string content_type = "text/plain; charset=utf-8");
  static Response empty(int status);
};

using Handler = std::function<Response(const Request&)>;

}  // namespace tolvane::server::http
