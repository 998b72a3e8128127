// Calls the table API in-process as a given account, on a real store.
#pragma once

#include <boost/json.hpp>

#include <cctype>
#include <map>
#include <string>

#include "auth/jwt.h"
#include "common/clock.h"
#include "common/ids.h"
#include "rest/rest_service.h"
#include "testing/temp_store.h"

namespace tolvane::server::testing {

class RestClient {
 public:
  RestClient() : ctx_{settings_, keys_, temp_.store()}, service_(ctx_) {}

  store::Store& store() { return temp_.store(); }

  std::string token(const std::string& user, const std::string& email = "") const {
    auth::Claims c;
    c.sub = user;
    c.email = email.empty() ? user + "@example.test" : email;
    c.session_id = new_uuid();
    c.iat = now_seconds();
    c.exp = c.iat + 600;
    return auth::sign_jwt(c, keys_.jwt_secret);
  }

  // `user` empty: no token. Representation is asked for unless `prefer` says otherwise.
  http::Response call(const std::string& user, const std::string& method, const std::string& target,
                      const std::string& body = "", std::map<std::string, std::string> headers = {},
                      const std::string& email = "") {
    http::Request r;
    r.method = method;
    auto q = target.find('?');
    r.path = "/rest/v1" + target.substr(0, q);
    if (q != std::string::npos) r.query = target.substr(q + 1);
    r.body = body;
    r.headers = std::move(headers);
    if (!user.empty()) r.headers["authorization"] = "Bearer " + token(user, email);
    r.headers.emplace("prefer", "return=representation");
    return service_.handle(r, std::string_view(r.path).substr(8));
  }

  http::Response rpc(const std::string& user, const std::string& fn, const boost::json::object& args,
                     const std::string& email = "") {
    return call(user, "POST", "/rpc/" + fn, boost::json::serialize(args), {}, email);
  }

  static boost::json::value body(const http::Response& r) { return boost::json::parse(r.body); }

  // Has the account's counter hand out the value `numero` ends with (on a
  // counter of its own), so that a test may issue a document under it.
  std::string granted(const std::string& user, const std::string& numero, const std::string& kind = "factures") {
    if (numero.find_last_of("0123456789") == std::string::npos) return numero;
    std::size_t end = numero.find_last_of("0123456789") + 1, start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(numero[start - 1]))) --start;
    long long value = std::stoll(numero.substr(start, end - start));
    std::string key = kind + ":essai-" + numero;
    call(user, "POST", "/compteurs", boost::json::serialize(boost::json::object{{"cle", key}, {"valeur", value - 1}}));
    rpc(user, "next_numero", {{"p_cle", key}});
    return numero;
  }

 private:
  TempStore temp_;
  config::Settings settings_;
  config::Keys keys_{"test-secret-0123456789", "sb_publishable_test"};
  Context ctx_;
  rest::RestService service_;
};

}  // namespace tolvane::server::testing
