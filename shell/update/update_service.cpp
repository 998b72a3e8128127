/*
 * Wraps Updater for the page. check and download_and_install each start a detached thread that
 * holds a shared_ptr to the service, and each reports through the Answer and Failure callbacks
 * with results turned into JSON. The offer found by check is stored under mutex_ and copied by
 * download_and_install. download_and_install refuses to start without a stored offer or while
 * installing_ is set. Progress events from the updater are gathered into steps before being
 * emitted.
 */
#include "update_service.h"

#include <boost/json/object.hpp>

#include <thread>

#include "update_error.h"

namespace tolvane::update {
namespace {

namespace json = boost::json;

// Chunks are gathered up to this size so that a large package does not send
// the page thousands of events; the sizes still add up to the whole.
constexpr std::uint64_t kProgressStep = 256 * 1024;

json::value event_json(const ProgressEvent& event) {
  switch (event.kind) {
    case ProgressEvent::Kind::Started: {
      json::object data;
      // Left out when the download's size was not announced.
      if (event.content_length) data["contentLength"] = *event.content_length;
      return json::object{{"event", "Started"}, {"data", std::move(data)}};
    }
    case ProgressEvent::Kind::Progress:
      return json::object{{"event", "Progress"}, {"data", json::object{{"chunkLength", event.chunk_length}}}};
    case ProgressEvent::Kind::Finished:
      break;
  }
  return json::object{{"event", "Finished"}};
}

}  // namespace

std::shared_ptr<UpdateService> UpdateService::create(UpdaterConfig config) {
  // The constructor is private, so every instance is owned by a shared_ptr, which the threads'
  // shared_from_this calls require.
  return std::shared_ptr<UpdateService>(new UpdateService(std::move(config)));
}

UpdateService::UpdateService(UpdaterConfig config) : updater_(std::move(config)) {}

void UpdateService::check(Answer answer, Failure failure) {
  std::thread([self = shared_from_this(), answer = std::move(answer), failure = std::move(failure)] {
    try {
      std::optional<UpdateOffer> offer = self->updater_.check();
      {
        std::lock_guard<std::mutex> lock(self->mutex_);
        // A check that finds nothing clears the stored offer only when no install is running.
        if (offer || !self->installing_) self->offer_ = offer;
      }
      if (!offer) return answer(json::object{{"status", "up_to_date"}});
      answer(json::object{{"status", "available"},
                          {"version", offer->version},
                          {"body", offer->notes},
                          {"date", offer->pub_date}});
    } catch (const std::exception& e) {
      failure(e.what());
    }
  }).detach();
}

void UpdateService::download_and_install(Answer emit, Answer answer, Failure failure) {
  std::optional<UpdateOffer> offer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    offer = offer_;
  }
  if (!offer) return failure("aucune mise à jour n'a été trouvée : vérifiez d'abord");
  // exchange sets the flag and returns its old value in one step, so of two concurrent calls only
  // one proceeds.
  if (installing_.exchange(true)) return failure("une mise à jour est déjà en cours");

  std::thread([self = shared_from_this(), offer = *offer, emit = std::move(emit), answer = std::move(answer),
               failure = std::move(failure)] {
    std::uint64_t pending = 0;
    auto forward = [&](const ProgressEvent& event) {
      if (event.kind != ProgressEvent::Kind::Progress) {
        // Flushes the gathered remainder before Finished, so the emitted sizes still add up to the
        // whole package.
        if (event.kind == ProgressEvent::Kind::Finished && pending > 0) {
          emit(event_json({ProgressEvent::Kind::Progress, std::nullopt, pending}));
          pending = 0;
        }
        return emit(event_json(event));
      }
      pending += event.chunk_length;
      // With 100 KiB chunks, for example, the third chunk brings pending to 300 KiB, which is
      // emitted as one Progress of 307200 bytes.
      if (pending >= kProgressStep) {
        emit(event_json({ProgressEvent::Kind::Progress, std::nullopt, pending}));
        pending = 0;
      }
    };
    try {
      self->updater_.download_and_install(offer, forward);
      // The flag is cleared on both paths before the callback runs, so the callback can start
      // another install.
      self->installing_ = false;
      answer(nullptr);
    } catch (const std::exception& e) {
      self->installing_ = false;
      failure(e.what());
    }
  }).detach();
}

}  // namespace tolvane::update
