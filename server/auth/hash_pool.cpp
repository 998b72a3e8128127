/*
 * Runs admitted jobs on a fixed set of worker threads that share one queue, one counter and one
 * mutex. A job counts against the capacity from admit until it has run. On shutdown, the workers
 * still drain every queued job before exiting.
 */
#include "auth/hash_pool.h"

#include <algorithm>

namespace tolvane::server::auth {

// Both counts are raised to at least 1, so HashPool(0, 0) runs one thread and admits one job.
HashPool::HashPool(int threads, std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {
  for (int i = 0; i < std::max(threads, 1); ++i) threads_.emplace_back([this] { work(); });
}

HashPool::~HashPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

bool HashPool::admit(std::function<Publish()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // admitted_ counts queued and running jobs together: with capacity 1, a second job is refused
    // while the first runs.
    if (stopping_ || admitted_ >= capacity_) return false;
    ++admitted_;
    queue_.push_back(std::move(job));
  }
  ready_.notify_one();
  return true;
}

void HashPool::work() {
  for (;;) {
    std::function<Publish()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Jobs already admitted still run: someone waits for each.
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // The job runs without the lock, so admit and the other workers are not held up.
    Publish publish = job();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --admitted_;
    }
    publish();
  }
}

}  // namespace tolvane::server::auth
