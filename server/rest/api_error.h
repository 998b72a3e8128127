// Errors of the table and function API, in the shape PostgREST gives them:
// {code, message, details, hint} with its HTTP statuses.
#pragma once

#include <stdexcept>
#include <string>

#include "http/message.h"
#include "store/error.h"

namespace tolvane::server::rest {

struct ApiError : std::runtime_error {
  int status;
  std::string code;
  std::string details;
  std::string hint;
  ApiError(int status, std::string code, const std::string& message, std::string details = {}, std::string hint = {})
      : std::runtime_error(message), status(status), code(std::move(code)), details(std::move(details)), hint(std::move(hint)) {}
};

// The HTTP status a database refusal maps to.
int status_of(const store::DbError& e);
http::Response error_response(int status, const std::string& code, const std::string& message,
                              const std::string& details = {}, const std::string& hint = {});
http::Response error_response(const ApiError& e);
http::Response error_response(const store::DbError& e);

}  // namespace tolvane::server::rest
