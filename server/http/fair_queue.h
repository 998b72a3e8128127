// Requests waiting for a worker, queued per account and handed out round
// the accounts: one account's burst of long requests waits behind itself,
// and an account never holds more than `per_account` workers at once, so
// that another account's request finds one free.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tolvane::server::http {

class FairQueue {
 public:
  using Task = std::function<void()>;
  // `run` starts a task on a worker; the queue never has more than
  // `workers` started and unfinished.
  FairQueue(std::size_t workers, std::size_t per_account, std::size_t max_waiting_per_account,
            std::function<void(Task)> run);

  // False when `account` already has its maximum of requests waiting.
  bool submit(const std::string& account, Task task);

  std::size_t waiting() const;

 private:
  struct Account {
    std::deque<Task> waiting;
    std::size_t running = 0;
  };
  void pump(std::unique_lock<std::mutex>& lock);
  void finished(const std::string& account);

  const std::size_t workers_, per_account_, max_waiting_;
  std::function<void(Task)> run_;
  mutable std::mutex mutex_;
  std::size_t running_ = 0;
  std::unordered_map<std::string, Account> accounts_;
  std::list<std::string> ring_;  // accounts with waiting tasks, next first
};

}  // namespace tolvane::server::http
