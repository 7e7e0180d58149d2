#include "support/http_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tarvelin::testing {
namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Matches every path httplib hands to a method's handlers; our own table does the routing.
// httplib caps the request target at 8 KiB, which keeps std::regex's recursion shallow.
constexpr const char* kAnyPath = R"([\s\S]*)";

// One thread per connection instead of httplib's fixed pool: an idle keep-alive connection
// holds its thread, and a small pool would make concurrent clients queue behind it.
class ThreadPerConnection final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    join_finished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([fn = std::move(fn), done] {
                          fn();
                          *done = true;
                        }),
                        done});
  }

  void shutdown() override {
    std::lock_guard lock(mutex_);
    for (Worker& worker : workers_) worker.thread.join();
    workers_.clear();
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void join_finished() {
    std::erase_if(workers_, [](Worker& worker) {
      if (!*worker.done) return false;
      worker.thread.join();
      return true;
    });
  }

  std::mutex mutex_;
  std::vector<Worker> workers_;
};

// httplib listens with a backlog of 5, so a burst of concurrent connects overflows it and the
// dropped ones retry only a second later. Listening again on the bound socket raises the backlog.
template <class Server>
class LoopbackServer final : public Server {
 public:
  using Server::Server;
  bool raise_backlog() { return ::listen(this->svr_sock_, SOMAXCONN) == 0; }
};

// A server listening, and where.
struct BoundServer {
  std::unique_ptr<httplib::Server> server;
  int port;
};

// A `Server` made from `arguments`, bound to an ephemeral port of the loopback `address`.
template <class Server, class... Arguments>
BoundServer bind_loopback(const std::string& address, Arguments&&... arguments) {
  auto server = std::make_unique<LoopbackServer<Server>>(std::forward<Arguments>(arguments)...);
  const int port = server->is_valid() ? server->bind_to_any_port(address) : -1;
  if (port <= 0 || !server->raise_backlog()) {
    throw std::runtime_error("test server: cannot listen on " + address);
  }
  return {std::move(server), port};
}

BoundServer bind_loopback(const HttpServerOptions& options) {
  if (!options.certificate) return bind_loopback<httplib::Server>(options.address);
  return bind_loopback<httplib::SSLServer>(options.address,
                                           [&certificate = *options.certificate](SSL_CTX& context) {
                                             return certificate.present_in(context);
                                           });
}

// Port of the IPv4 loopback address (any of 127.0.0.0/8) on one end of socket `fd`, or -1.
int loopback_port(int fd, bool peer) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  const int rc = peer ? getpeername(fd, generic, &length) : getsockname(fd, generic, &length);
  if (rc != 0 || address.sin_family != AF_INET ||
      (ntohl(address.sin_addr.s_addr) >> 24) != IN_LOOPBACKNET) {
    return -1;
  }
  return ntohs(address.sin_port);
}

// Calls fn(fd, peer_port) for each connection this process accepted on local port `port`.
// httplib hides a connection's socket from handlers, so the socket is found the way the kernel
// lists it: among the process's descriptors, by its address pair. A connection's descriptor
// stays open while its handler runs, so the lookup from a handler is exact.
template <class Fn>
void for_each_accepted_socket(int port, Fn fn) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/proc/self/fd"), &closedir);
  if (!dir) return;
  while (const dirent* entry = readdir(dir.get())) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == dirfd(dir.get())) continue;
    if (loopback_port(int(fd), false) != port) continue;
    const int peer_port = loopback_port(int(fd), true);
    if (peer_port > 0) fn(int(fd), peer_port);
  }
}

int accepted_socket(int port, int peer_port) {
  int found = -1;
  for_each_accepted_socket(port, [&](int fd, int peer) {
    if (peer == peer_port) found = fd;
  });
  if (found < 0) throw std::runtime_error("test server: connection socket not found");
  return found;
}

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(std::size_t(sent));
  }
}

RecordedRequest to_recorded(const httplib::Request& req) {
  RecordedRequest recorded;
  recorded.method = req.method;
  const std::size_t question = req.target.find('?');
  recorded.path = req.target.substr(0, question);
  if (question != std::string::npos) recorded.query = req.target.substr(question + 1);
  for (const auto& [name, value] : req.headers) recorded.headers.emplace_back(name, value);
  recorded.body = req.body;
  recorded.arrival = std::chrono::steady_clock::now();
  recorded.remote_port = req.remote_port;
  return recorded;
}

// Fills `res` so httplib sends exactly `body`: a content provider with a known length is never
// compressed, whereas a plain body would be whenever the client accepts gzip or br.
void fill_answer(const Response& response, httplib::Response& res) {
  res.status = response.status;
  if (!response.body.empty()) {
    auto body = std::make_shared<const std::string>(response.body);
    res.set_content_provider(
        body->size(), "text/plain",
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return sink.write(body->data() + offset, length);
        });
    res.headers.erase("Content-Type");
  }
  for (const auto& [name, value] : response.headers) res.set_header(name, value);
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_ascii_case(key, name)) return value;
  }
  return std::nullopt;
}

Response::Response(int status, std::string body, HttpHeaders headers)
    : status(status), headers(std::move(headers)), body(std::move(body)) {}

Response Response::html(std::string body, int status) {
  return Response(status, std::move(body), {{"Content-Type", "text/html; charset=utf-8"}});
}

Response Response::redirect(std::string location, int status) {
  return Response(status, {}, {{"Location", std::move(location)}});
}

Response Response::close_connection() {
  Response response;
  response.action = Action::close_without_answer;
  return response;
}

Response Response::raw(std::string bytes) {
  Response response(0, std::move(bytes));
  response.action = Action::raw;
  return response;
}

Response Response::computed(std::function<Response(const RecordedRequest&)> compute) {
  Response response;
  response.compute = std::move(compute);
  return response;
}

Response& Response::with_header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

Response& Response::then_stall(std::chrono::milliseconds wait) {
  stall = wait;
  return *this;
}

Response& Response::after(std::chrono::milliseconds wait) {
  delay = wait;
  return *this;
}

class TestHttpServer::Impl {
 public:
  explicit Impl(const HttpServerOptions& options)
      : tls_(options.certificate.has_value()), address_(options.address) {
    BoundServer bound = bind_loopback(options);
    server_ = std::move(bound.server);
    port_ = bound.port;
    server_->new_task_queue = [] { return new ThreadPerConnection; };
    // A reply goes out in two writes (head, then body); without this the second waits for the
    // client's delayed acknowledgement, some 40 ms per request on loopback.
    server_->set_tcp_nodelay(true);
    if (options.close_after_each_answer) server_->set_keep_alive_max_count(1);
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      handle(req, res);
    };
    server_->Get(kAnyPath, handler);  // HEAD as well
    server_->Post(kAnyPath, handler);
    server_->Put(kAnyPath, handler);
    server_->Patch(kAnyPath, handler);
    server_->Delete(kAnyPath, handler);
    server_->Options(kAnyPath, handler);
    std::packaged_task<void()> listen([this] { server_->listen_after_bind(); });
    listener_done_ = listen.get_future();
    listener_ = std::thread(std::move(listen));
  }

  ~Impl() { stop(); }

  int port() const { return port_; }
  bool tls() const { return tls_; }
  const std::string& address() const { return address_; }

  void route(std::string method, std::string path, Response response) {
    std::lock_guard lock(mutex_);
    routes_.insert_or_assign({std::move(method), std::move(path)}, std::move(response));
  }

  void otherwise(Response response) {
    std::lock_guard lock(mutex_);
    otherwise_ = std::move(response);
  }

  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  std::size_t request_count(std::optional<std::string_view> path) const {
    std::lock_guard lock(mutex_);
    if (!path) return requests_.size();
    return std::size_t(std::count_if(requests_.begin(), requests_.end(),
                                     [&](const RecordedRequest& r) { return r.path == *path; }));
  }

  void clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
  }

  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return request_arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
  }

  void stop() {
    std::call_once(stopped_, [this] {
      {
        std::lock_guard lock(mutex_);
        stopping_ = true;
      }
      stopping_changed_.notify_all();
      // httplib ignores stop() until its accept loop runs, and once stopped it waits for each
      // connection to go idle past its keep-alive time: retry the first, and cut the second
      // short by shutting the lingering connections down.
      bool stop_sent = false;
      for (;;) {
        if (!stop_sent && server_->is_running()) {
          server_->stop();
          stop_sent = true;
        }
        const auto poll = std::chrono::milliseconds(stop_sent ? 10 : 1);
        if (listener_done_.wait_for(poll) == std::future_status::ready) break;
        if (stop_sent) {
          for_each_accepted_socket(port_, [](int fd, int) { shutdown(fd, SHUT_RDWR); });
        }
      }
      listener_.join();
    });
  }

 private:
  void handle(const httplib::Request& req, httplib::Response& res) {
    const RecordedRequest request = record(req);
    serve(route_for(request.method, request.path), request, req, res);
  }

  RecordedRequest record(const httplib::Request& req) {
    RecordedRequest request = to_recorded(req);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    request_arrived_.notify_all();
    return request;
  }

  Response route_for(const std::string& method, const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = routes_.find({method, path});
    if (found == routes_.end() && method == "HEAD") found = routes_.find({"GET", path});
    return found == routes_.end() ? otherwise_ : found->second;
  }

  void serve(const Response& response, const RecordedRequest& request, const httplib::Request& req,
             httplib::Response& res) {
    if (response.delay.count() > 0 && !wait_out(response.delay)) {
      close_connection(req);
      return;
    }
    if (response.compute) {
      serve(response.compute(request), request, req, res);
      return;
    }
    switch (response.action) {
      case Response::Action::answer:
        fill_answer(response, res);
        return;
      case Response::Action::close_without_answer:
        close_connection(req);
        return;
      case Response::Action::raw:
        if (tls_) throw std::logic_error("test server: raw answers are plain HTTP only");
        send_all(accepted_socket(port_, req.remote_port), response.body);
        if (response.stall.count() > 0) wait_out(response.stall);
        close_connection(req);
        return;
    }
  }

  // Sleeps for `delay` unless the server stops first; false when it stopped.
  bool wait_out(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    return !stopping_changed_.wait_for(lock, delay, [&] { return stopping_; });
  }

  // Shuts the connection's socket down under httplib: the client sees the connection end, and
  // the response httplib then tries to write fails without a byte sent.
  void close_connection(const httplib::Request& req) const {
    shutdown(accepted_socket(port_, req.remote_port), SHUT_RDWR);
  }

  const bool tls_;
  const std::string address_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = -1;
  std::thread listener_;
  std::future<void> listener_done_;
  std::once_flag stopped_;

  mutable std::mutex mutex_;
  mutable std::condition_variable request_arrived_;
  std::condition_variable stopping_changed_;
  std::map<std::pair<std::string, std::string>, Response> routes_;
  Response otherwise_{404};
  std::vector<RecordedRequest> requests_;
  bool stopping_ = false;
};

TestHttpServer::TestHttpServer() : TestHttpServer(HttpServerOptions{}) {}

TestHttpServer::TestHttpServer(const HttpServerOptions& options)
    : impl_(std::make_unique<Impl>(options)) {}

TestHttpServer::~TestHttpServer() = default;

void TestHttpServer::route(std::string method, std::string path, Response response) {
  impl_->route(std::move(method), std::move(path), std::move(response));
}

void TestHttpServer::otherwise(Response response) { impl_->otherwise(std::move(response)); }

int TestHttpServer::port() const { return impl_->port(); }

std::string TestHttpServer::base_url() const {
  return std::string(impl_->tls() ? "https" : "http") + "://" + impl_->address() + ":" +
         std::to_string(impl_->port());
}

std::string TestHttpServer::url(std::string_view path) const {
  std::string result = base_url();
  if (path.empty() || path.front() != '/') result += '/';
  result += path;
  return result;
}

std::vector<RecordedRequest> TestHttpServer::requests() const { return impl_->requests(); }

std::size_t TestHttpServer::request_count() const { return impl_->request_count(std::nullopt); }

std::size_t TestHttpServer::request_count(std::string_view path) const {
  return impl_->request_count(path);
}

void TestHttpServer::clear_requests() { impl_->clear_requests(); }

bool TestHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  return impl_->wait_for_requests(count, timeout);
}

void TestHttpServer::stop() { impl_->stop(); }

}  // namespace tarvelin::testing
