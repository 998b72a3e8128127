// A refusal from the database, carrying a SQLSTATE-like code so the services
// can answer in the shape clients expect (23505 unique, 23503 reference, ...).
#pragma once

#include <stdexcept>
#include <string>

namespace tolvane::server::store {

struct DbError : std::runtime_error {
  std::string code;
  std::string details;
  std::string hint;
  DbError(std::string code, const std::string& message, std::string details = {}, std::string hint = {})
      : std::runtime_error(message), code(std::move(code)), details(std::move(details)), hint(std::move(hint)) {}
};

}  // namespace tolvane::server::store
