// /storage/v1: the file store as @supabase/storage-js calls it. Objects are
// never replaced, only their owner writes or removes them (the first folder
// of a name is its owner's user id), and the private bucket is read by its
// owner alone.
#pragma once

#include <string_view>

#include "context.h"
#include "http/message.h"
#include "storage/buckets.h"
#include "storage/file_store.h"
#include "storage/svg_rasteriser.h"

namespace tolvane::server::storage {

class StorageService {
 public:
  explicit StorageService(const Context& ctx);
  // `path` is what follows "/storage/v1", e.g. "/object/logos/<uid>/logo-1.png".
  http::Response handle(const http::Request& req, std::string_view path);

 private:
  enum class Access { public_only, caller };

  http::Response route(const http::Request& req, std::string_view path);
  http::Response upload(const http::Request& req, const Bucket& bucket, std::string_view name);
  http::Response download(const http::Request& req, const Bucket& bucket, std::string_view name, Access access,
                          bool info_only);
  http::Response remove(const http::Request& req, const Bucket& bucket, std::string_view single_name);
  http::Response list(const http::Request& req, const Bucket& bucket);
  http::Response bucket_route(const http::Request& req, std::string_view rest);

  Context ctx_;
  FileStore files_;
  SvgRasteriser svg_;
};

}  // namespace tolvane::server::storage
