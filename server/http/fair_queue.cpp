/*
 * Shares workers among accounts in turn. submit adds a task to the account's deque and puts the
 * account in the ring if it had nothing waiting. pump then starts tasks while workers are free.
 * Each started task is wrapped so that it calls finished when done. finished frees the worker and
 * the account's slot, drops accounts that are idle, and pumps again. All state is guarded by one
 * mutex, and run_ is called without holding it.
 */
#include "http/fair_queue.h"

#include <algorithm>
#include <vector>

namespace tolvane::server::http {

// Limits are clamped: workers is at least 1, and per_account lies between 1 and workers, so 4
// workers with per_account 10 gives 4.
FairQueue::FairQueue(std::size_t workers, std::size_t per_account, std::size_t max_waiting_per_account,
                     std::function<void(Task)> run)
    : workers_(std::max<std::size_t>(1, workers)),
      per_account_(std::max<std::size_t>(1, std::min(per_account, workers_))),
      max_waiting_(std::max<std::size_t>(1, max_waiting_per_account)),
      run_(std::move(run)) {}

bool FairQueue::submit(const std::string& account, Task task) {
  std::unique_lock<std::mutex> lock(mutex_);
  Account& a = accounts_[account];
  // Only waiting tasks count toward the limit, not running ones.
  if (a.waiting.size() >= max_waiting_) return false;
  // An account is in the ring exactly while it has tasks waiting, so it is never listed twice.
  if (a.waiting.empty()) ring_.push_back(account);
  a.waiting.push_back(std::move(task));
  pump(lock);
  return true;
}

std::size_t FairQueue::waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t n = 0;
  for (const auto& [name, a] : accounts_) n += a.waiting.size();
  return n;
}

void FairQueue::pump(std::unique_lock<std::mutex>& lock) {
  std::vector<Task> start;
  // Each pass gives the first account of the ring that may run one more
  // its oldest task, then sends that account to the back.
  while (running_ < workers_) {
    auto it = std::find_if(ring_.begin(), ring_.end(),
                           [&](const std::string& name) { return accounts_[name].running < per_account_; });
    if (it == ring_.end()) break;
    std::string name = std::move(*it);
    ring_.erase(it);
    Account& a = accounts_[name];
    Task task = std::move(a.waiting.front());
    a.waiting.pop_front();
    ++a.running;
    ++running_;
    // The wrapper swallows exceptions, so finished always runs and the worker is returned.
    start.push_back([this, name, task = std::move(task)] {
      try {
        task();
      } catch (...) {
      }
      finished(name);
    });
    // An account that still has tasks goes to the back of the ring. This is what makes the
    // accounts take turns.
    if (!a.waiting.empty()) ring_.push_back(std::move(name));
  }
  // run_ is called after unlocking, so a run_ that runs the task at once and reaches finished does
  // not block on the non-recursive mutex.
  lock.unlock();
  for (auto& t : start) run_(std::move(t));
}

void FairQueue::finished(const std::string& account) {
  std::unique_lock<std::mutex> lock(mutex_);
  --running_;
  auto found = accounts_.find(account);
  // An account is erased only when nothing of it is running or waiting.
  if (--found->second.running == 0 && found->second.waiting.empty()) accounts_.erase(found);
  pump(lock);
}

}  // namespace tolvane::server::http
