// The Store on one SQLite file (WAL), with a pool of connections so that
// readers run side by side while writers take turns.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/store.h"
#include "store/write_gate.h"

namespace tolvane::server::store::sqlite {

class Connection;

class SqliteStore final : public Store {
 public:
  // Writers queue in the process for at most `write_wait`, so that SQLite's
  // own lock is never contended; a writer still waiting then is refused
  // with a retryable error (40001). Turns go round the waiting accounts.
  explicit SqliteStore(std::string path, std::chrono::milliseconds write_wait = std::chrono::seconds(10));
  ~SqliteStore() override;

  const Catalog& catalog() const override { return catalog_; }
  void read(const std::function<void(Transaction&)>& work) override;
  void write(const std::function<void(Transaction&)>& work) override;
  int migrate() override;
  std::string engine_name() const override { return "sqlite"; }
  const std::string& path() const { return path_; }

 private:
  class Lease;
  std::unique_ptr<Connection> acquire();
  void release(std::unique_ptr<Connection> c);
  void load_catalog(Connection& c);
  void run(bool writing, const std::function<void(Transaction&)>& work);

  std::string path_;
  Catalog catalog_;
  std::chrono::milliseconds write_wait_;
  WriteGate write_gate_;
  std::mutex pool_mutex_;
  std::vector<std::unique_ptr<Connection>> pool_;
};

}  // namespace tolvane::server::store::sqlite
