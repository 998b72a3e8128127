#include "http/server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <optional>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "http/query.h"

namespace tolvane::server::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

namespace {

std::mutex log_mutex;  // serialises log lines only

void log_line(const std::string& remote, const std::string& method, const std::string& path, int status,
              std::size_t bytes, double ms) {
  // The path only: query strings and bodies may carry personal data or tokens.
  std::string shown = path.size() > 200 ? path.substr(0, 200) + "..." : path;
  for (auto& c : shown)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  std::lock_guard<std::mutex> lock(log_mutex);
  std::fprintf(stderr, "%s %s %s %s %d %zu %.1fms\n", now_iso().c_str(), remote.c_str(), method.c_str(),
               shown.c_str(), status, bytes, ms);
}

Response too_large(std::size_t limit) {
  return Response::json(413, "{\"code\":\"413\",\"message\":\"Requete trop volumineuse (limite " +
                                 std::to_string(limit / (1024 * 1024)) + " Mo).\",\"details\":null,\"hint\":null}");
}

}  // namespace

struct Server::Impl {
  ServerOptions options;
  Handler handler;
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  asio::thread_pool workers;
  asio::signal_set signals{ioc};
  std::atomic<bool> stopping{false};

  Impl(ServerOptions o, Handler h)
      : options(std::move(o)), handler(std::move(h)), workers(static_cast<std::size_t>(std::max(1, options.worker_threads))) {
    if (options.handle_signals) {
      signals.add(SIGINT);
      signals.add(SIGTERM);
    }
  }

  void accept();
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Server::Impl& server) : stream_(std::move(socket)), server_(server) {
    boost::system::error_code ec;
    auto ep = stream_.socket().remote_endpoint(ec);
    remote_ = ec ? "-" : ep.address().to_string();
  }

  void start() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
  }

 private:
  void read() {
    parser_.emplace();
    parser_->body_limit(server_.options.max_body_bytes);
    parser_->header_limit(static_cast<std::uint32_t>(server_.options.max_header_bytes));
    stream_.expires_after(std::chrono::seconds(server_.options.idle_timeout_seconds));
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
  }

  void on_read(beast::error_code ec) {
    if (ec == bhttp::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted ||
        ec == asio::error::connection_reset || ec == asio::error::eof) {
      close();
      return;
    }
    if (ec == bhttp::error::body_limit) {
      Response r = too_large(server_.options.max_body_bytes);
      keep_alive_ = false;
      started_ = std::chrono::steady_clock::now();
      method_ = std::string(parser_->get().method_string());
      path_ = std::string(parser_->get().target());
      path_ = path_.substr(0, path_.find('?'));
      write(std::move(r));
      return;
    }
    if (ec) {
      if (ec == bhttp::error::header_limit || ec.category() == bhttp::make_error_code(bhttp::error::bad_method).category()) {
        keep_alive_ = false;
        started_ = std::chrono::steady_clock::now();
        method_ = "-";
        path_ = "-";
        write(ec == bhttp::error::header_limit
                  ? Response::json(431, "{\"message\":\"Adresse ou en-tetes trop longs (limite " +
                                            std::to_string(server_.options.max_header_bytes / 1024) + " Ko).\"}")
                  : Response::json(400, "{\"message\":\"Requete HTTP invalide.\"}"));
        return;
      }
      close();
      return;
    }
    started_ = std::chrono::steady_clock::now();
    auto msg = parser_->release();
    keep_alive_ = msg.keep_alive();
    auto req = std::make_shared<Request>();
    req->method = std::string(msg.method_string());
    std::string target(msg.target());
    auto q = target.find('?');
    req->path = percent_decode(target.substr(0, q), false);
    if (q != std::string::npos) req->query = target.substr(q + 1);
    for (const auto& f : msg) {
      std::string name(f.name_string());
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      auto [it, inserted] = req->headers.emplace(name, std::string(f.value()));
      // Repeated headers (Prefer is sent several times) read as one list.
      if (!inserted) it->second += ", " + std::string(f.value());
    }
    req->body = std::move(msg.body());
    req->remote = remote_;
    method_ = req->method;
    path_ = req->path;
    head_ = req->method == "HEAD";

    // The handler may block: run it on a worker, answer on this connection.
    asio::post(server_.workers, [self = shared_from_this(), req] {
      Response r;
      try {
        r = self->server_.handler(*req);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "internal error on %s %s: %s\n", req->method.c_str(), req->path.c_str(), e.what());
        r = Response::json(500, "{\"code\":\"XX000\",\"message\":\"Erreur interne du serveur.\",\"details\":null,\"hint\":null}");
      }
      asio::post(self->stream_.get_executor(), [self, r = std::move(r)]() mutable { self->write(std::move(r)); });
    });
  }

  void write(Response r) {
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>();
    res->version(11);
    res->result(static_cast<unsigned>(r.status));
    res->set(bhttp::field::server, "tolvane-server");
    for (auto& [n, v] : r.headers) res->set(n, v);
    status_ = r.status;
    bytes_ = r.body.size();
    res->body() = std::move(r.body);
    res->keep_alive(keep_alive_ && !server_.stopping);
    res->prepare_payload();
    if (head_) {
      // Same headers as GET, no body.
      auto length = res->body().size();
      res->body().clear();
      res->content_length(length);
    }
    bool keep = res->keep_alive();
    bhttp::async_write(stream_, *res, [self = shared_from_this(), res, keep](beast::error_code ec, std::size_t) {
      self->log();
      if (ec || !keep) {
        self->close();
        return;
      }
      self->read();
    });
  }

  void log() {
    if (!server_.options.log_requests) return;
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
    log_line(remote_, method_, path_, status_, bytes_, ms);
  }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  Server::Impl& server_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::string remote_, method_, path_;
  bool keep_alive_ = true;
  bool head_ = false;
  int status_ = 0;
  std::size_t bytes_ = 0;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace

void Server::Impl::accept() {
  acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (stopping) return;
    if (!ec) {
      socket.set_option(tcp::no_delay(true), ec);
      std::make_shared<Session>(std::move(socket), *this)->start();
    }
    accept();
  });
}

Server::Server(ServerOptions options, Handler handler) : impl_(std::make_unique<Impl>(std::move(options), std::move(handler))) {}

Server::~Server() {
  stop();
  impl_->workers.join();
}

void Server::bind() {
  boost::system::error_code ec;
  auto address = asio::ip::make_address(impl_->options.host, ec);
  if (ec) throw std::runtime_error("adresse d'ecoute invalide : " + impl_->options.host);
  tcp::endpoint ep(address, impl_->options.port);
  impl_->acceptor.open(ep.protocol(), ec);
  if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind(ep, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    throw std::runtime_error("impossible d'ecouter sur " + impl_->options.host + ":" +
                             std::to_string(impl_->options.port) + " : " + ec.message());
}

unsigned short Server::port() const { return impl_->acceptor.local_endpoint().port(); }

void Server::run() {
  if (impl_->options.handle_signals)
    impl_->signals.async_wait([this](beast::error_code ec, int) {
      if (!ec) stop();
    });
  impl_->accept();
  std::vector<std::thread> threads;
  for (int i = 1; i < impl_->options.io_threads; ++i) threads.emplace_back([this] { impl_->ioc.run(); });
  impl_->ioc.run();
  for (auto& t : threads) t.join();
  impl_->workers.join();
}

void Server::stop() {
  if (impl_->stopping.exchange(true)) return;
  asio::post(impl_->ioc, [this] {
    boost::system::error_code ec;
    impl_->acceptor.close(ec);
    impl_->signals.cancel(ec);
    // Open keep-alive connections end with the loop; answers in flight
    // are given a moment to leave.
    impl_->workers.wait();
    impl_->ioc.stop();
  });
}

}  // namespace tolvane::server::http
