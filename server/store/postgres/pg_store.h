// The Store on a PostgreSQL database (libpq), shared by any number of
// servers: a pool of connections per server, writers serialised across all
// of them so that services keep the guarantees they have on SQLite.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/store.h"
#include "store/write_gate.h"

namespace tolvane::server::store::postgres {

class Connection;

class PgStore final : public Store {
 public:
  // `url`: a libpq connection string or postgresql:// address. A writer
  // waiting for its turn longer than `write_wait` is refused (40001).
  explicit PgStore(std::string url, std::chrono::milliseconds write_wait = std::chrono::seconds(10));
  ~PgStore() override;

  const Catalog& catalog() const override { return catalog_; }
  void read(const std::function<void(Transaction&)>& work) override;
  void write(const std::function<void(Transaction&)>& work) override;
  int migrate() override;
  std::string engine_name() const override { return "postgresql"; }
  const std::string& url() const { return url_; }

 private:
  std::unique_ptr<Connection> acquire();
  void release(std::unique_ptr<Connection> c);
  void load_catalog(Connection& c);
  void run(bool writing, const std::function<void(Transaction&)>& work);

  std::string url_;
  Catalog catalog_;
  std::chrono::milliseconds write_wait_;
  // This server's writers queue here, turns going round the accounts, so
  // that only one of them at a time waits on the lock shared by all servers.
  WriteGate write_gate_;
  std::mutex pool_mutex_;
  std::vector<std::unique_ptr<Connection>> pool_;
};

}  // namespace tolvane::server::store::postgres
