/*
 * Runs the HTTP listener. Accepted sockets are counted under their address key and in total, then
 * each becomes a Session. A Session reads a header, asks admit, and then reads, drops or refuses
 * the body. It has the handler run on a worker pool through a per-account queue and writes the
 * answer back on its own strand. Impl holds the state every session shares; connection counts are
 * guarded by connections_mutex and returned by each Session's destructor. bind must come before
 * run, and stop may be called from any thread and posts the shutdown onto the I/O loop.
 */
#include "http/server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/clock.h"
#include "http/fair_queue.h"
#include "http/file_limit.h"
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
  // Bytes below 0x20, such as newline or tab, become '?', so a path cannot start a second log
  // line.
  for (auto& c : shown)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  std::lock_guard<std::mutex> lock(log_mutex);
  std::fprintf(stderr, "%s %s %s %s %d %zu %.1fms\n", now_iso().c_str(), remote.c_str(), method.c_str(),
               shown.c_str(), status, bytes, ms);
}

void log_notice(const char* text) {
  std::lock_guard<std::mutex> lock(log_mutex);
  std::fprintf(stderr, "%s tolvane-server : %s\n", now_iso().c_str(), text);
}

std::string megabytes(std::size_t bytes) {
  // Rounds to the nearest tenth of a mebibyte and writes a decimal comma: 25 MiB gives "25", 1.5
  // MiB gives "1,5", and 64 KiB (0.625 tenths, plus a half, floored to 1) gives "0,1".
  std::size_t tenths = (bytes * 10 + 512 * 1024) / (1024 * 1024);
  std::string s = std::to_string(tenths / 10);
  if (tenths % 10) s += "," + std::to_string(tenths % 10);
  return s;
}

// A 413 in the error shape with code, message, details and hint, stating the limit in megabytes.
Response too_large(std::size_t limit) {
  return Response::json(413, "{\"code\":\"413\",\"message\":\"Requête trop volumineuse (limite " + megabytes(limit) +
                                 " Mo).\",\"details\":null,\"hint\":null}");
}

// Both the accounts API's field (msg) and the tables API's (message).
Response busy_reply(int status, const std::string& text) {
  // code carries the status as a string, and both 429 and 503 busy answers come with Retry-After
  // of two seconds.
  Response r = Response::json(status, "{\"code\":\"" + std::to_string(status) + "\",\"msg\":\"" + text +
                                          "\",\"message\":\"" + text + "\",\"details\":null,\"hint\":null}");
  r.set_header("Retry-After", "2");
  return r;
}

// Bytes of a refused body read and dropped so that the client sees the
// answer rather than a reset connection; never kept.
constexpr std::size_t kDrainBytes = 1024 * 1024;
// Drain window used when the admission gave no discard limit.
constexpr auto kDrainTime = std::chrono::seconds(2);

}  // namespace

std::string address_key(const std::string& address) {
  std::string a = address;
  if (a.rfind("::ffff:", 0) == 0 && a.find('.') != std::string::npos) a.erase(0, 7);
  boost::system::error_code ec;
  auto ip = asio::ip::make_address(a, ec);
  if (ec || !ip.is_v6()) return a;
  auto bytes = ip.to_v6().to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return asio::ip::address_v6(bytes).to_string() + "/64";
}

// State shared by the acceptor and every Session: ioc runs sockets and timers, workers runs
// handlers, and queue orders the handler tasks per account.
struct Server::Impl {
  ServerOptions options;
  Handler handler;
  Admit admit;
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  asio::thread_pool workers;
  FairQueue queue;
  asio::signal_set signals{ioc};
  asio::steady_timer accept_pause{ioc};
  std::atomic<bool> stopping{false};

  std::mutex connections_mutex;
  // Sessions counted in total, unlimited peers included; along with per_address and
  // last_refusal_notice, only touched under connections_mutex.
  std::size_t connections = 0;
  // Connections per address key: served, and being refused (those are
  // bounded too, so that a flood of refusals holds few descriptors).
  struct Count {
    std::size_t open = 0, refusing = 0;
  };
  std::unordered_map<std::string, Count> per_address;
  std::chrono::steady_clock::time_point last_refusal_notice{};

  // With worker_threads 4, the queue gets 4 and 3; with 1 or less, it gets 1 and 1. Its tasks are
  // posted to the worker pool.
  Impl(ServerOptions o, Handler h, Admit a)
      : options(std::move(o)),
        handler(std::move(h)),
        admit(std::move(a)),
        workers(static_cast<std::size_t>(std::max(1, options.worker_threads))),
        // One worker always stays for the other accounts.
        queue(static_cast<std::size_t>(std::max(1, options.worker_threads)),
              static_cast<std::size_t>(std::max(1, options.worker_threads - 1)), options.max_waiting_per_account,
              [this](FairQueue::Task t) { asio::post(workers, std::move(t)); }) {
    // Registered here but only waited on in run.
    if (options.handle_signals) {
      signals.add(SIGINT);
      signals.add(SIGTERM);
    }
  }

  void accept();
  void on_accept(beast::error_code ec, tcp::socket socket);
  // How a new connection of `key` is counted, or why it is not served.
  enum class Room { unlimited, open, refusing, address_full, server_full };
  Room take_room(const std::string& key, bool limited);
  void give_back(const std::string& key, Room counted);
  void notice(const char* text);
};

namespace {

// One connection. Each pending operation holds a shared_ptr to it, so it is destroyed when the
// last one completes. It runs on the strand its socket was accepted on, so its handlers never
// overlap.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Server::Impl& server, std::string key, Server::Impl::Room counted)
      : stream_(std::move(socket)), server_(server), key_(std::move(key)), counted_(counted) {
    boost::system::error_code ec;
    auto ep = stream_.socket().remote_endpoint(ec);
    remote_ = ec ? "-" : ep.address().to_string();
  }

  // Returning the room here covers every way a connection ends: error, timeout, close or stop.
  ~Session() { server_.give_back(key_, counted_); }

  void start() {
    // The first read starts on the session's strand rather than on the accepting thread.
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_header(); });
  }

  // This address has too many connections open: the request's header is
  // read (within its deadline) and answered with `r`, then the connection
  // closes; a health check is still answered, so that a flood from one
  // address never makes the server look down.
  void refuse(Response r) {
    // The header is still read so that the 429 goes out as a well-formed HTTP answer.
    asio::dispatch(stream_.get_executor(), [self = shared_from_this(), r = std::move(r)]() mutable {
      self->refusal_ = std::move(r);
      self->read_header();
    });
  }

 private:
  // Header deadline plus one second per min_transfer_rate bytes, rounded down: 1 MiB at 16 KiB/s
  // gives 10 + 64 = 74 seconds. A rate of 0 counts as 1.
  std::chrono::seconds transfer_time(std::size_t bytes) const {
    std::size_t rate = std::max<std::size_t>(1, server_.options.min_transfer_rate);
    return std::chrono::seconds(server_.options.header_timeout_seconds + static_cast<long>(bytes / rate));
  }

  // Between requests of a kept-alive connection: the idle wait, then the
  // header's own deadline from its first byte.
  void wait_next() {
    // Pipelined bytes already in the buffer start the next header at once.
    if (buffer_.size() > 0) {
      read_header();
      return;
    }
    // The idle timeout covers only the wait for a first byte; read_header then sets the shorter
    // header deadline.
    stream_.expires_after(std::chrono::seconds(server_.options.idle_timeout_seconds));
    stream_.async_read_some(buffer_.prepare(1024), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) {
        self->close();
        return;
      }
      self->buffer_.commit(n);
      self->read_header();
    });
  }

  void read_header() {
    // A parser handles one message, so each request gets a new one. Because body_limit is set
    // before reading, a Content-Length above max_body_bytes already fails the header read with
    // body_limit.
    parser_.emplace();
    parser_->body_limit(server_.options.max_body_bytes);
    parser_->header_limit(static_cast<std::uint32_t>(server_.options.max_header_bytes));
    stream_.expires_after(std::chrono::seconds(server_.options.header_timeout_seconds));
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
  }

  // linger makes write end in drain instead of close, so a client still sending its body reads the
  // answer rather than a reset.
  void answer_and_close(Response r) {
    keep_alive_ = false;
    linger_ = true;
    write(std::move(r));
  }

  void on_header(beast::error_code ec) {
    // Logged durations run from the end of the header read.
    started_ = std::chrono::steady_clock::now();
    // Ends that need no answer: the peer left, the operation was cancelled, or it timed out.
    if (ec == bhttp::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted ||
        ec == asio::error::connection_reset || ec == asio::error::eof) {
      close();
      return;
    }
    if (ec == bhttp::error::body_limit) {
      method_ = std::string(parser_->get().method_string());
      path_ = std::string(parser_->get().target());
      // The query is dropped here, as in the log line.
      path_ = path_.substr(0, path_.find('?'));
      answer_and_close(too_large(server_.options.max_body_bytes));
      return;
    }
    if (ec) {
      method_ = "-";
      path_ = "-";
      // Errors from Beast's HTTP parser share bad_method's category, so any malformed request gets
      // 400 and an oversized header gets 431; errors of other categories just close.
      if (ec == bhttp::error::header_limit || ec.category() == bhttp::make_error_code(bhttp::error::bad_method).category()) {
        answer_and_close(ec == bhttp::error::header_limit
                             ? Response::json(431, "{\"message\":\"Adresse ou en-têtes trop longs (limite " +
                                                       std::to_string(server_.options.max_header_bytes / 1024) +
                                                       " Ko).\"}")
                             : Response::json(400, "{\"message\":\"Requête HTTP invalide.\"}"));
        return;
      }
      close();
      return;
    }
    const auto& msg = parser_->get();
    keep_alive_ = msg.keep_alive();
    req_ = std::make_shared<Request>();
    req_->method = std::string(msg.method_string());
    std::string target(msg.target());
    auto q = target.find('?');
    // The path is decoded with '+' kept literal; the query stays raw for parse_query.
    req_->path = percent_decode(target.substr(0, q), false);
    if (q != std::string::npos) req_->query = target.substr(q + 1);
    for (const auto& f : msg) {
      std::string name(f.name_string());
      // Lower-cased so that Request::header finds each header by its lower-case key.
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      auto [it, inserted] = req_->headers.emplace(name, std::string(f.value()));
      // Repeated headers (Prefer is sent several times) read as one list.
      if (!inserted) it->second += ", " + std::string(f.value());
    }
    req_->remote = remote_;
    method_ = req_->method;
    path_ = req_->path;
    head_ = req_->method == "HEAD";
    if (refusal_) {
      // Only GET or HEAD on /health is served; anything else gets the stored 429, and both close
      // the connection.
      const bool health = req_->path == "/health" && (req_->method == "GET" || head_);
      answer_and_close(health ? Response::json(200, "{\"status\":\"ok\"}") : std::move(*refusal_));
      return;
    }

    std::optional<std::uint64_t> length;
    if (auto n = parser_->content_length()) length = *n;
    Admission admission;
    admission.body_limit = server_.options.max_body_bytes;
    // Without admit, every request gets the whole max_body_bytes and an empty account. With admit,
    // its result replaces all of these, body_limit included.
    if (server_.admit) admission = server_.admit(*req_, length);
    req_->account = admission.account;
    const bool body_pending = !parser_->is_done();
    // An answer sent while the body is still unread must close the connection, or the body would
    // be parsed as the next request.
    if (admission.answer) {
      if (body_pending) answer_and_close(std::move(*admission.answer));
      else write(std::move(*admission.answer));
      return;
    }
    discard_limit_ = admission.discard_limit;
    // admit can only narrow the server-wide limit.
    std::size_t limit = std::min(admission.body_limit, server_.options.max_body_bytes);
    too_large_ = admission.too_large ? std::move(*admission.too_large) : too_large(limit);
    // Example: limit 64 KiB, discard_limit 1 MiB. A Content-Length of 200 KiB without Expect is
    // read, dropped and then answered. A length of 5 MiB, or any size with 100-continue, gets the
    // 413 at once.
    if (length && *length > limit) {
      const bool waits = beast::iequals(msg[bhttp::field::expect], "100-continue");
      if (!waits && *length <= admission.discard_limit) discard(*length, std::move(too_large_));
      else answer_and_close(std::move(too_large_));
      return;
    }
    if (!body_pending) {
      dispatch();
      return;
    }
    // Lowered for bodies without a Content-Length, which stop with body_limit in on_body; their
    // deadline is sized as if the whole limit arrived.
    parser_->body_limit(limit);
    auto expected = static_cast<std::size_t>(length.value_or(limit));
    auto read_body = [self = shared_from_this(), expected] {
      self->stream_.expires_after(self->transfer_time(expected));
      bhttp::async_read(self->stream_, self->buffer_, *self->parser_,
                        [self](beast::error_code ec, std::size_t) { self->on_body(ec); });
    };
    // 100 Continue goes out only after admission has accepted the size, so a refused client never
    // sends the body.
    if (beast::iequals(msg[bhttp::field::expect], "100-continue")) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      stream_.expires_after(std::chrono::seconds(server_.options.header_timeout_seconds));
      asio::async_write(stream_, asio::buffer(kContinue),
                        [self = shared_from_this(), read_body](beast::error_code ec, std::size_t) {
                          if (ec) self->close();
                          else read_body();
                        });
      return;
    }
    read_body();
  }

  // Reads the announced body into nothing, then answers and closes.
  void discard(std::uint64_t length, Response r) {
    // Body bytes already read along with the header count toward the length.
    std::size_t buffered = std::min<std::size_t>(buffer_.size(), static_cast<std::size_t>(length));
    buffer_.consume(buffered);
    discard_left_ = length - buffered;
    stream_.expires_after(transfer_time(static_cast<std::size_t>(discard_left_)));
    pending_ = std::move(r);
    discard_some();
  }

  void discard_some() {
    if (discard_left_ == 0) {
      // Closed without lingering, since the whole announced body has been consumed.
      keep_alive_ = false;
      write(std::move(pending_));
      return;
    }
    // At most 16 KiB per read, and never past the announced length.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(discard_left_, scrap_.size()));
    stream_.async_read_some(asio::buffer(scrap_.data(), want), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) {
        self->close();
        return;
      }
      self->discard_left_ -= n;
      self->discard_some();
    });
  }

  void on_body(beast::error_code ec) {
    // A body without a Content-Length that passes the limit mid-read gets the 413, and the
    // connection closes.
    if (ec == bhttp::error::body_limit) {
      answer_and_close(std::move(too_large_));
      return;
    }
    if (ec) {
      close();
      return;
    }
    req_->body = std::move(parser_->get().body());
    dispatch();
  }

  // The handler may block: it runs on a worker, in its account's turn, and
  // the answer goes back on this connection.
  void dispatch() {
    // req_ is moved out; the task holds the request and the session until the answer is written.
    auto req = std::move(req_);
    auto self = shared_from_this();
    bool queued = server_.queue.submit(req->account, [self, req] {
      Response r;
      try {
        // Exceptions become a 500; their message goes to stderr, not to the client.
        r = self->server_.handler(*req);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "internal error on %s %s: %s\n", req->method.c_str(), req->path.c_str(), e.what());
        r = Response::json(500, "{\"code\":\"XX000\",\"message\":\"Erreur interne du serveur.\",\"details\":null,\"hint\":null}");
      }
      // The worker is not on the session's strand, so the write is posted back to it.
      asio::post(self->stream_.get_executor(), [self, r = std::move(r)]() mutable { self->write(std::move(r)); });
    });
    // The queue refused the request: a 503 goes out on the same connection, kept alive if the
    // client asked.
    if (!queued)
      write(busy_reply(503, "Trop de requêtes en attente pour ce compte : réessayez dans quelques instants."));
  }

  void write(Response r) {
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>();
    res->version(11);
    res->result(static_cast<unsigned>(r.status));
    res->set(bhttp::field::server, "tolvane-server");
    // Beast's set replaces by name, so a handler's Server header overrides the default.
    for (auto& [n, v] : r.headers) res->set(n, v);
    status_ = r.status;
    bytes_ = r.body.size();
    res->body() = std::move(r.body);
    // Once stopping, every answer closes its connection.
    res->keep_alive(keep_alive_ && !server_.stopping);
    res->prepare_payload();
    // For HEAD, Content-Length is the GET body's size, taken before the body is cleared.
    if (head_) {
      // Same headers as GET, no body.
      auto length = res->body().size();
      res->body().clear();
      res->content_length(length);
    }
    bool keep = res->keep_alive();
    stream_.expires_after(transfer_time(bytes_));
    bhttp::async_write(stream_, *res, [self = shared_from_this(), res, keep](beast::error_code ec, std::size_t) {
      // Logged when the write finishes, whatever its outcome, so the time includes sending.
      self->log();
      if (ec) {
        self->close();
        return;
      }
      if (!keep) {
        if (self->linger_) self->drain();
        else self->close();
        return;
      }
      self->wait_next();
    });
  }

  // After an answer sent before the body was read: stop sending, read and
  // drop what the client still sends for a moment, then close.
  void drain() {
    beast::error_code ec;
    // Half-close: the client sees the answer end while its own sending is still drained.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    // A signed-in user's body of unknown length is read through within its transfer time.
    drain_until_ = std::chrono::steady_clock::now() +
                   (discard_limit_ > 0 ? std::chrono::duration_cast<std::chrono::seconds>(transfer_time(discard_limit_)) : kDrainTime);
    drain_some();
  }

  void drain_some() {
    // Stops at whichever comes first: max(1 MiB, discard_limit) bytes or the deadline.
    if (drained_ >= std::max(kDrainBytes, discard_limit_) || std::chrono::steady_clock::now() >= drain_until_) {
      close();
      return;
    }
    // One deadline covers the whole drain, not each read.
    stream_.expires_at(drain_until_);
    stream_.async_read_some(asio::buffer(scrap_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->drained_ += n;
      if (ec) self->close();
      else self->drain_some();
    });
  }

  void log() {
    if (!server_.options.log_requests) return;
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
    log_line(remote_, method_, path_, status_, bytes_, ms);
  }

  void close() {
    beast::error_code ec;
    // Errors are ignored because the socket may already be closed; closing fails pending
    // operations, which releases the session.
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  Server::Impl& server_;
  std::string key_;
  Server::Impl::Room counted_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::shared_ptr<Request> req_;
  Response too_large_, pending_;
  std::uint64_t discard_left_ = 0;
  // From the admission; when nonzero, it widens the drain's byte cap and time.
  std::size_t discard_limit_ = 0;
  std::string remote_, method_, path_;
  bool keep_alive_ = true;
  bool linger_ = false;
  bool head_ = false;
  // Set only on a connection that is being refused.
  std::optional<Response> refusal_;
  int status_ = 0;
  std::size_t bytes_ = 0;
  std::size_t drained_ = 0;
  // Throwaway buffer for discard and drain reads.
  std::array<char, 16 * 1024> scrap_{};
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point drain_until_;
};

// Accept errors meaning the process or system ran out of descriptors, buffers or memory.
bool is_out_of_descriptors(const beast::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec == beast::error_code(ENFILE, boost::system::system_category());
}

}  // namespace

void Server::Impl::notice(const char* text) {
  // Once every ten seconds at most: a flood must not flood the log too.
  auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(connections_mutex);
    // The ten-second window is shared by every notice text, so a different notice inside it is
    // dropped too.
    if (now - last_refusal_notice < std::chrono::seconds(10)) return;
    last_refusal_notice = now;
  }
  log_notice(text);
}

Server::Impl::Room Server::Impl::take_room(const std::string& key, bool limited) {
  std::lock_guard<std::mutex> lock(connections_mutex);
  // The total is checked first, for limited and unlimited peers alike.
  if (connections >= options.max_connections) return Room::server_full;
  if (!limited) {
    ++connections;
    return Room::unlimited;
  }
  Count& n = per_address[key];
  const std::size_t limit = std::max<std::size_t>(1, options.max_connections_per_address);
  // Example with limit 128: an address's first 128 connections are served, the next 128 are
  // refused with 429, and further ones are closed unanswered.
  Room room = n.open < limit ? Room::open : n.refusing < limit ? Room::refusing : Room::address_full;
  if (room == Room::open) ++n.open;
  else if (room == Room::refusing) ++n.refusing;
  else if (n.open == 0 && n.refusing == 0) per_address.erase(key);
  if (room != Room::address_full) ++connections;
  return room;
}

void Server::Impl::give_back(const std::string& key, Room counted) {
  std::lock_guard<std::mutex> lock(connections_mutex);
  // Every room reaching here was counted in the total; only open and refusing also have a
  // per-address count.
  --connections;
  if (counted != Room::open && counted != Room::refusing) return;
  auto it = per_address.find(key);
  if (it == per_address.end()) return;
  --(counted == Room::open ? it->second.open : it->second.refusing);
  if (it->second.open == 0 && it->second.refusing == 0) per_address.erase(it);
}

void Server::Impl::accept() {
  // Each connection gets its own strand of the I/O context.
  acceptor.async_accept(asio::make_strand(ioc),
                        [this](beast::error_code ec, tcp::socket socket) { on_accept(ec, std::move(socket)); });
}

void Server::Impl::on_accept(beast::error_code ec, tcp::socket socket) {
  // After stop, or once the acceptor is closed, accepting is not re-armed.
  if (stopping || ec == asio::error::operation_aborted) return;
  if (ec) {
    if (is_out_of_descriptors(ec)) {
      // The connection stays in the backlog: trying again at once would
      // spin. Connections already open are served meanwhile.
      notice("plus de descripteur de fichier libre : nouvelles connexions en attente");
      accept_pause.expires_after(std::chrono::milliseconds(100));
      accept_pause.async_wait([this](beast::error_code e) {
        if (!e && !stopping) accept();
      });
      return;
    }
    // Other accept errors are retried at once.
    accept();
    return;
  }
  // Nagle is turned off so that small answers are not delayed; failure here is ignored.
  socket.set_option(tcp::no_delay(true), ec);
  auto remote = socket.remote_endpoint(ec);
  std::string address = ec ? std::string() : remote.address().to_string();
  // unlimited_peers is matched against the plain address with the IPv4-mapped prefix removed, not
  // against the /64 key.
  std::string plain = address.rfind("::ffff:", 0) == 0 && address.find('.') != std::string::npos ? address.substr(7) : address;
  bool limited = std::find(options.unlimited_peers.begin(), options.unlimited_peers.end(), plain) ==
                 options.unlimited_peers.end();
  std::string key = address_key(address);
  Room room = take_room(key, limited);
  if (room == Room::server_full || room == Room::address_full) {
    notice(room == Room::server_full ? "nombre maximal de connexions atteint : nouvelles connexions fermées"
                                     : "trop de connexions depuis une même adresse : connexions en plus fermées");
    // Over the cap, the socket is closed without an answer, so it holds no descriptor past this
    // point.
    socket.close(ec);
  } else if (room == Room::refusing) {
    notice("trop de connexions depuis une même adresse : connexions en plus refusées");
    std::make_shared<Session>(std::move(socket), *this, key, room)
        ->refuse(busy_reply(429, "Trop de demandes : trop de connexions ouvertes depuis votre adresse. Réessayez "
                                 "dans quelques instants."));
  } else {
    std::make_shared<Session>(std::move(socket), *this, key, room)->start();
  }
  // Re-armed after every accepted socket, whatever became of it.
  accept();
}

Server::Server(ServerOptions options, Handler handler, Admit admit)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handler), std::move(admit))) {}

Server::~Server() {
  // A second stop returns at once; the join waits for handlers that are still running.
  stop();
  impl_->workers.join();
}

void Server::bind() {
  FileLimit files = raise_file_limit();
  // Example: a limit raised to 1024 gives 768 connections; an explicit max_connections is kept.
  if (impl_->options.max_connections == 0) impl_->options.max_connections = connections_for(files.now);
  // Below this, a busy host runs short of connections.
  if (files.now < 4096) {
    std::string text = "limite de fichiers ouverts " + std::to_string(files.now) + " (plafond du système " +
                       std::to_string(files.hard) + ") : au plus " + std::to_string(impl_->options.max_connections) +
                       " connexions à la fois ; relevez-la (ulimit -n, LimitNOFILE=) pour en servir davantage";
    log_notice(text.c_str());
  }
  boost::system::error_code ec;
  auto address = asio::ip::make_address(impl_->options.host, ec);
  if (ec) throw std::runtime_error("adresse d'écoute invalide : " + impl_->options.host);
  tcp::endpoint ep(address, impl_->options.port);
  // Each step runs only if the previous one succeeded, so the thrown message names the first
  // failure.
  impl_->acceptor.open(ep.protocol(), ec);
  // reuse_address lets a restart bind while old connections on the port linger in TIME_WAIT.
  if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind(ep, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    throw std::runtime_error("impossible d'écouter sur " + impl_->options.host + ":" +
                             std::to_string(impl_->options.port) + " : " + ec.message());
}

// Meaningful only after bind; with port 0 it gives the port the system chose.
unsigned short Server::port() const { return impl_->acceptor.local_endpoint().port(); }

void Server::run() {
  if (impl_->options.handle_signals)
    impl_->signals.async_wait([this](beast::error_code ec, int) {
      if (!ec) stop();
    });
  impl_->accept();
  std::vector<std::thread> threads;
  // io_threads - 1 extra threads plus the caller run the loop; 0 or 1 means the caller alone.
  for (int i = 1; i < impl_->options.io_threads; ++i) threads.emplace_back([this] { impl_->ioc.run(); });
  impl_->ioc.run();
  for (auto& t : threads) t.join();
  impl_->workers.join();
}

void Server::stop() {
  // Only the first call acts, whether it comes from any thread or from the signal handler.
  if (impl_->stopping.exchange(true)) return;
  // Closing the acceptor and cancelling the timer and signals happen on the loop, where those
  // objects are used.
  asio::post(impl_->ioc, [this] {
    boost::system::error_code ec;
    impl_->acceptor.close(ec);
    impl_->accept_pause.cancel();
    impl_->signals.cancel(ec);
    // Open keep-alive connections end with the loop; answers in flight
    // are given a moment to leave.
    impl_->workers.wait();
    impl_->ioc.stop();
  });
}

}  // namespace tolvane::server::http
