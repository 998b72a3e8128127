// The highest number an account has already issued under each counter key,
// read from its documents.
#pragma once

#include <boost/json/value.hpp>

#include <map>
#include <string>

#include "store/store.h"

namespace tolvane::server::rest::admin {

struct IssuedMax {
  long long value = 0;
  std::string numero;
};

// Keyed like the counters ("factures:2026", "devis", ...); numbers that do not
// follow the account's pattern are left out.
std::map<std::string, IssuedMax> highest_issued(store::Transaction& tx, const std::string& user,
                                                const boost::json::value& numbering);

}  // namespace tolvane::server::rest::admin
