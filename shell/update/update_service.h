// The updater as the page's commands see it: JSON answers, the network and
// the installation on threads of their own, the offer found by the last
// check kept for the install (the page never names what to download), and
// one install at a time.
#pragma once

#include <boost/json/value.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "updater.h"

namespace tolvane::update {

class UpdateService : public std::enable_shared_from_this<UpdateService> {
 public:
  using Answer = std::function<void(const boost::json::value&)>;
  using Failure = std::function<void(const std::string&)>;

  static std::shared_ptr<UpdateService> create(UpdaterConfig config);

  // answer: {"status": "up_to_date"} or
  //         {"status": "available", "version", "body", "date"}.
  void check(Answer answer, Failure failure);

  // emit gets {"event": "Started", "data": {"contentLength"?}},
  // {"event": "Progress", "data": {"chunkLength"}}, {"event": "Finished"};
  // answer gets null once installed.
  void download_and_install(Answer emit, Answer answer, Failure failure);

 private:
  explicit UpdateService(UpdaterConfig config);

  Updater updater_;
  std::mutex mutex_;
  std::optional<UpdateOffer> offer_;
  std::atomic<bool> installing_{false};
};

}  // namespace tolvane::update
