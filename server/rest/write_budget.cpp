/*
 * Builds the 413 error for a write body past its byte limit, naming the limit in the largest unit
 * that divides it exactly.
 */
#include "rest/write_budget.h"

#include <string>

namespace tolvane::server::rest {

namespace {

std::string size_text(std::size_t bytes) {
  constexpr std::size_t kMiB = 1024 * 1024;
  // 2097152 gives "2 Mo", 3072 gives "3 Ko", 1536 gives "1536 octets"; zero gives "0 Mo".
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " Mo";
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " Ko";
  return std::to_string(bytes) + " octets";
}

}  // namespace

ApiError write_too_large(std::size_t limit) {
  const std::string size = size_text(limit);
  return ApiError(413, "PGRST413", "Requête trop volumineuse pour une seule écriture (" + size + " au plus).", {},
                  "Envoyez les lignes par lots plus petits (" + size + " au plus par requête).");
}

}  // namespace tolvane::server::rest
