// Schema of the SQLite database, one numbered step after another. A step is
// never edited once released: later changes come as new steps.
#pragma once

#include <vector>

namespace tolvane::server::store::sqlite {

struct Migration {
  int version;
  const char* sql;
};

const std::vector<Migration>& migrations();

}  // namespace tolvane::server::store::sqlite
