// Database functions called through /rest/v1/rpc/{name}, with named
// parameters in a JSON object.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <functional>
#include <map>
#include <string>

#include "auth/caller.h"
#include "store/store.h"

namespace tolvane::server::rest {

using RpcFunction =
    std::function<boost::json::value(store::Store& store, const auth::Caller& caller, const boost::json::object& params)>;

class RpcRegistry {
 public:
  void add(std::string name, RpcFunction fn) { functions_[std::move(name)] = std::move(fn); }
  const RpcFunction* find(const std::string& name) const {
    auto it = functions_.find(name);
    return it == functions_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, RpcFunction> functions_;
};

// The functions every account uses: next_numero and is_admin.
void add_core_functions(RpcRegistry& registry);

}  // namespace tolvane::server::rest
