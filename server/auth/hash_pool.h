// Password hashing on its own few threads with a short queue. Each argon2id
// computation takes tens of milliseconds and megabytes, so a wave of
// sign-ups must neither take every request worker nor grow without bound:
// what does not fit is refused at once and answered "try later".
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tolvane::server::auth {

class HashPool {
 public:
  // `capacity`: jobs admitted at once, running and waiting together.
  HashPool(int threads, std::size_t capacity);
  ~HashPool();
  HashPool(const HashPool&) = delete;
  HashPool& operator=(const HashPool&) = delete;

  // Runs `job` on the pool and waits for its result (exceptions passed on),
  // or answers nothing at once when the pool is full.
  template <class T>
  std::optional<T> run(std::function<T()> job) {
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> result = promise->get_future();
    bool admitted = admit([job = std::move(job), promise]() -> Publish {
      try {
        auto value = std::make_shared<T>(job());
        return [promise, value] { promise->set_value(std::move(*value)); };
      } catch (...) {
        return [promise, error = std::current_exception()] { promise->set_exception(error); };
      }
    });
    if (!admitted) return std::nullopt;
    return result.get();
  }

 private:
  // A job computes, then hands back how to publish its result: the pool
  // frees the job's place first, so that whoever gets the result can be
  // admitted again at once.
  using Publish = std::function<void()>;
  bool admit(std::function<Publish()> job);
  void work();

  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<Publish()>> queue_;
  std::size_t admitted_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tolvane::server::auth
