#include "quarnel/http/http_client.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/descriptor_shortage.h"
#include "base/thread_start.h"
#include "base/url.h"
#include "quarnel/http/client_core.h"
#include "quarnel/http/curl_handles.h"
#include "quarnel/http/descriptor_budget.h"
#include "quarnel/http/pool_sizing.h"
#include "quarnel/http/resolved_names.h"
#include "quarnel/http/shortage_retries.h"
#include "quarnel/http/thread_shortage.h"
#include "quarnel/http/trust_store.h"
#include "quarnel/net_guard/connect_address.h"
#include "quarnel/net_guard/url_target.h"

namespace tarvelin::http {
namespace {

using Clock = std::chrono::steady_clock;

// What a redirect answer's body may cost before its connection is given up instead.
constexpr std::size_t kRedirectBodyAllowance = 64 * 1024;

bool is_redirect_status(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string_view strip_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// One request of a chain: the state that curl's callbacks fill while it runs.
struct Hop {
  Hop(const Request& request, const ClientCore& core, const base::Url& url, PooledMulti& handle,
      Clock::time_point start, bool served)
      : request(request), core(core), url(url), handle(handle), start(start), served(served) {}

  const Request& request;
  const ClientCore& core;
  const base::Url& url;
  // The multi handle whose connections the hop uses.
  PooledMulti& handle;
  Clock::time_point start;
  // Set when the transfer has just waited its turn for descriptors: its socket may take one
  // before others that wait.
  bool served;

  ResponseHead head;
  // A status line has arrived.
  bool head_started = false;
  bool head_complete = false;
  std::chrono::nanoseconds head_time{0};
  // Set once the head shows a redirect the client will follow.
  std::optional<base::Url> redirect_to;
  std::size_t discarded = 0;
  bool skip_body = false;
  bool stopped_on_purpose = false;
  bool body_truncated = false;
  std::string body;

  std::optional<net_guard::GuardError> refusal;
  // EMFILE or ENFILE when the last socket asked for, the client's lookup of the host or the
  // trusted certificates could have no descriptor.
  int descriptor_shortage = 0;
  // The errno curl reports for the connection (CURLINFO_OS_ERRNO), 0 when it gives none.
  int connection_error = 0;
  // The errno that kept a thread the hop needed from starting: its name lookup's, the client's
  // own or curl's (of a proxy's name).
  int thread_error = 0;
  // Why the trusted certificates could not be given to the connection.
  std::string trust_error;
  // When a byte last arrived (or the request started), for the read time-out.
  Clock::time_point last_arrival = Clock::now();
  bool read_timed_out = false;
  std::array<char, CURL_ERROR_SIZE> error_buffer{};

  void begin_head(std::string_view status_line) {
    head = ResponseHead{};
    head_started = true;
    head_complete = false;
    const auto space = status_line.find(' ');
    if (space == std::string_view::npos) return;
    const std::string_view code = status_line.substr(space + 1, 3);
    if (code.size() == 3 &&
        std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      head.status = static_cast<std::uint16_t>((code[0] - '0') * 100 + (code[1] - '0') * 10 +
                                               (code[2] - '0'));
    }
  }

  void add_field(std::string_view line) {
    if (line.front() == ' ' || line.front() == '\t') {
      // An obsolete folded line continues the previous field; with no field before it in
      // this head there is nothing to continue, and HTTP lets it be ignored.
      if (head.headers.empty()) return;
      head.headers.back().second += ' ';
      head.headers.back().second += trim_blanks(line);
      return;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    head.headers.emplace_back(std::string(line.substr(0, colon)),
                              std::string(trim_blanks(line.substr(colon + 1))));
  }

  void end_head() {
    if (head.status >= 100 && head.status < 200) return;  // an interim answer; another follows
    head_complete = true;
    head_time = Clock::now() - start;
    head.url = std::string(url.href());
    if (core.redirect.follows() && is_redirect_status(head.status)) {
      if (auto location = head.header("Location")) {
        redirect_to = base::Url::parse(*location, &url);
        if (redirect_to) return;
      }
    }
    if (request.method == Request::Method::kHead) return;
    if (request.read_body && !request.read_body(head)) {
      skip_body = true;
      return;
    }
    if (!request.body_sink) reserve_for_content_length();
  }

  // One allocation for a body of announced length, instead of repeated growth.
  void reserve_for_content_length() {
    const auto length = head.header("Content-Length");
    if (!length) return;
    std::size_t value = 0;
    const auto [end, error] =
        std::from_chars(length->data(), length->data() + length->size(), value);
    if (error == std::errc() && end == length->data() + length->size()) {
      body.reserve(std::min(value, request.body_limit));
    }
  }

  // Nothing may be thrown through curl's C frames: a sink that throws stops the body.
  bool sink_accepts(std::string_view piece) const noexcept {
    try {
      return request.body_sink(piece);
    } catch (...) {
      return false;
    }
  }

  // The write callback's decision: how many of `size` bytes it takes; fewer stops the
  // transfer.
  std::size_t take_body(const char* data, std::size_t size) {
    if (size == 0) return 0;
    if (redirect_to) {
      discarded += size;
      if (discarded <= kRedirectBodyAllowance) return size;
    } else if (!skip_body && request.body_sink) {
      if (sink_accepts(std::string_view(data, size))) return size;
      body_truncated = true;
    } else if (!skip_body) {
      const std::size_t room = request.body_limit - body.size();
      if (size < room) {
        body.append(data, size);
        return size;
      }
      body.append(data, room);
      body_truncated = true;
    }
    stopped_on_purpose = true;
    return 0;
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  hop.last_arrival = Clock::now();
  const std::size_t length = size * count;
  const std::string_view raw(data, length);
  if (raw.starts_with("HTTP/")) {
    hop.begin_head(strip_line_end(raw));
  } else if (!hop.head_complete) {
    const std::string_view line = strip_line_end(raw);
    if (line.empty()) {
      hop.end_head();
    } else {
      hop.add_field(line);
    }
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  hop.last_arrival = Clock::now();
  return hop.take_body(data, size * count);
}

// curl calls it about once a second while nothing arrives: non-zero ends a transfer that has
// waited longer than the read time-out for its next byte.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& hop = *static_cast<Hop*>(user);
  if (Clock::now() - hop.last_arrival <= *hop.core.read_timeout) return 0;
  hop.read_timed_out = true;
  return 1;
}

// A socket for a connection, opened in turn with the other sockets of the process's handles.
// The descriptor budget keeps the handles within what the process has free, but descriptors
// opened elsewhere (by the host program, say) can still use up the rest. Then the idle
// connections of every pool are closed to make room. With none idle, the hop fails, so that
// its transfer can close the connections of its own handle, or wait for room, and try again.
curl_socket_t open_socket(Hop& hop, const curl_sockaddr& address) {
  const auto opened = DescriptorBudget::process().open_socket(
      [&address] {
        return socket(address.family, address.socktype | SOCK_CLOEXEC, address.protocol);
      },
      hop.served);
  hop.descriptor_shortage = base::is_descriptor_shortage(opened.error) ? opened.error : 0;
  if (opened.descriptor >= 0) ++hop.handle.sockets();
  return opened.descriptor;
}

curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto& hop = *static_cast<Hop*>(user);
  if (hop.core.resolver) {
    if (auto refusal = net_guard::check_connect_address(hop.url.hostname(), &address->addr,
                                                        address->addrlen)) {
      hop.refusal = std::move(refusal);
      return CURL_SOCKET_BAD;
    }
  }
  return open_socket(hop, *address);
}

// Every socket curl closes was opened by on_open_socket, which counted it as the handles' and
// as its handle's (`sockets`, that handle's count).
int on_close_socket(void* sockets, curl_socket_t socket) {
  --*static_cast<std::atomic<std::size_t>*>(sockets);
  return DescriptorBudget::process().close_socket(socket);
}

// Gives a TLS connection the process's trusted certificates from memory, the same the
// certificate check trusts, so that making it opens no file; libcurl's own reading of them is
// switched off for the transfer.
CURLcode on_ssl_context(CURL*, void* context, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  const TrustAnswer trust = trusted_certificates(trust_locations());
  if (!trust.store) {
    hop.trust_error = trust.error;
    hop.descriptor_shortage = trust.descriptor_shortage;
    return CURLE_SSL_CACERT_BADFILE;
  }
  verify_with(*static_cast<SSL_CTX*>(context), *trust.store);
  return CURLE_OK;
}

// What went wrong, in curl's words unless they mislead: curl reports a header line longer
// than it accepts (100 KiB) as "Out of memory", and before the head has ended that buffer is
// the only thing a peer can make it grow; a field line its header store cannot take (a
// continuation with no field before it) as "A libcurl function was given a bad argument".
std::string failure_detail(CURLcode code, const Hop& hop) {
  if (hop.descriptor_shortage != 0) return base::descriptor_shortage_text(hop.descriptor_shortage);
  if (!hop.trust_error.empty()) return hop.trust_error;
  if (hop.read_timed_out) {
    return "no data arrived for " + std::to_string(hop.core.read_timeout->count()) +
           " ms (read time-out)";
  }
  if (code == CURLE_OUT_OF_MEMORY && !hop.head_complete) return "the response header is too large";
  if (code == CURLE_BAD_FUNCTION_ARGUMENT && hop.head_started && !hop.head_complete) {
    return "the response header is malformed";
  }
  if (hop.error_buffer[0] != '\0') return std::string(hop.error_buffer.data());
  return curl_easy_strerror(code);
}

std::string sending_error(std::string_view url, std::string_view detail) {
  return "error sending request for url (" + std::string(url) + "): " + std::string(detail);
}

HttpError shortage_error(std::string_view url, int error) {
  return HttpError::for_want_of_descriptors(
      sending_error(url, base::descriptor_shortage_text(error)));
}

HttpError thread_shortage_error(std::string_view url, int error) {
  return HttpError::for_want_of_threads(sending_error(url, base::thread_start_failure_text(error)));
}

// What curl says where its threaded lookup could not start: its thread, or the socket pair it
// opens first.
constexpr std::string_view kLookupNotStarted = "getaddrinfo() thread failed to start";

// Sets what kept curl's threaded lookup from starting, which curl does not say: the socket pair
// where the process has no room for what a lookup opens, else the thread.
void note_lookup_not_started(Hop& hop) {
  const int room = base::room_for_descriptors(kLookupDescriptors);
  if (base::is_descriptor_shortage(room)) {
    hop.descriptor_shortage = room;
  } else {
    hop.thread_error = EAGAIN;
  }
}

// "localhost" and the names under it, which curl answers itself (127.0.0.1 and ::1) without a
// lookup.
bool curl_answers_itself(std::string_view name) {
  return name == "localhost" || name.ends_with(".localhost");
}

// The CURLOPT_RESOLVE entry that pins a host to the addresses the client's lookup found.
std::string pinned_entry(const base::Url& url, const std::vector<net_guard::IpAddress>& addresses) {
  std::string entry =
      std::string(url.hostname()) + ':' + std::to_string(url.port_or_default().value_or(0)) + ':';
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (i > 0) entry += ',';
    entry += addresses[i].is_v4() ? addresses[i].to_string() : '[' + addresses[i].to_string() + ']';
  }
  return entry;
}

class Transfer {
 public:
  Transfer(const ClientCore& core, const Request& request)
      : core_(core),
        request_(request),
        guarded_(static_cast<bool>(core.resolver)),
        retries_(DescriptorBudget::process(), core.descriptor_wait),
        thread_retries_(core.descriptor_wait),
        posting_(request.method == Request::Method::kPost) {}

  HttpResult<Response> run() {
    auto url = base::Url::parse(request_.url);
    if (!url) {
      return HttpError(HttpError::Kind::kRequest,
                       sending_error(request_.url, "not a valid absolute URL"));
    }
    for (const auto& [name, value] : request_.headers) {
      // The text never names the field's value: it may be a secret.
      if (!is_valid_header_name(name) || !is_valid_header_value(value)) {
        return HttpError(HttpError::Kind::kRequest,
                         sending_error(url->href_without_fragment(),
                                       "the header field `" + name + "` is not valid"));
      }
    }
    origin_ = url->origin();
    ConnectionPool::Impl& pool = core_.pool->impl();
    multi_ = pool.acquire(guarded_, target_of(*url), false, core_.descriptor_wait);
    if (!multi_) {
      return HttpError(HttpError::Kind::kRequest,
                       sending_error(request_.url, "could not create a transfer"));
    }
    // The time-out runs from here: a request that waited for descriptors has not yet begun.
    start_ = Clock::now();
    deadline_ = start_ + request_.timeout.value_or(core_.timeout);
    auto result = follow_chain(std::move(*url));
    if (multi_) pool.release(std::move(multi_), guarded_);
    // An answer came: the process found room, whoever waits for it.
    if (result) DescriptorBudget::process().request_completed();
    return result;
  }

 private:
  // Whether a hop to `url` goes through a proxy: as curl decides it from the proxy and the
  // no_proxy it is given, so that a host no_proxy names is looked up and connected to as
  // without a proxy.
  bool proxied(const base::Url& url) const {
    return core_.proxies && !core_.proxies->proxy_for(url.scheme(), url.hostname()).empty();
  }

  // Where a hop to `url` connects.
  ConnectionTarget target_of(const base::Url& url) const {
    const bool through_proxy = proxied(url);
    return {.named = through_proxy || url.host_kind() == base::HostKind::domain,
            .origin = through_proxy ? std::string() : url.origin()};
  }

  // Takes another handle for the rest of the chain; a `fresh` one keeps no connection. The
  // time-out does not run while it waits in the budget's line, as it did not before the first.
  // Once the chain has waited its turn for room, it goes first.
  bool renew(const ConnectionTarget& target, bool fresh) {
    const Clock::time_point asked = Clock::now();
    multi_ = core_.pool->impl().acquire(guarded_, target, fresh, core_.descriptor_wait, served_);
    deadline_ += Clock::now() - asked;
    return static_cast<bool>(multi_);
  }

  HttpResult<Response> follow_chain(base::Url url) {
    ConnectionPool::Impl& pool = core_.pool->impl();
    std::vector<std::string> previous;
    for (;;) {
      const ConnectionTarget target = target_of(url);
      // A redirect may lead where a transfer needs more than its handle was charged: the handle
      // goes back, and the hop waits in line for one charged enough.
      if (!pool.recharge(multi_, guarded_, target)) {
        pool.release(std::move(multi_), guarded_);
        if (!renew(target, false)) {
          return HttpError(HttpError::Kind::kRequest, sending_error(url.href_without_fragment(),
                                                                    "could not create a transfer"));
        }
      }
      Hop hop(request_, core_, url, multi_, start_, std::exchange(served_, false));
      auto failure = perform(multi_.get(), hop);
      multi_.set_last_origin(target.origin);
      if (failure) {
        if (hop.thread_error != 0) {
          if (auto error = wait_for_thread(hop.thread_error, url, target)) return std::move(*error);
          continue;
        }
        const int shortage = shortage_behind(hop);
        if (shortage == 0) return std::move(*failure);
        if (auto error = make_room(shortage, url, target)) return std::move(*error);
        continue;
      }
      if (!hop.redirect_to) return finish(std::move(hop));
      previous.emplace_back(url.href());
      if (auto refusal = core_.redirect.check(*hop.redirect_to, previous)) {
        const auto message = "error following redirect for url (" + std::string(url.href()) +
                             "): " + refusal->display_text();
        return HttpError(HttpError::Kind::kRedirect, message, std::move(refusal));
      }
      if (hop.head.status == 301 || hop.head.status == 302 || hop.head.status == 303) {
        posting_ = false;
      }
      url = std::move(*hop.redirect_to);
    }
  }

  // The shortage (EMFILE or ENFILE) that made the hop fail, or 0, by what its own calls
  // reported: a socket, the client's lookup and the trusted certificates say it, and so does the
  // errno curl gives for the connection. A connection refused or reset is its own failure
  // however few descriptors are free. curl's own lookup gives no errno: its failure is a
  // shortage only where it could not start for want of room (note_lookup_not_started).
  static int shortage_behind(const Hop& hop) {
    if (hop.descriptor_shortage != 0) return hop.descriptor_shortage;
    if (base::is_descriptor_shortage(hop.connection_error)) return hop.connection_error;
    return 0;
  }

  // A thread the hop needed could not start for `error`: no shortage of descriptors, and nothing
  // said of the URL. The hop's handle goes back meanwhile and its time-out does not run; it runs
  // again once the pause has passed, as often as the pause allows within the client's longest
  // wait (ThreadRetries). A refusal that outlasts that, or meets the chain after another request's
  // did, is the request's failure.
  std::optional<HttpError> wait_for_thread(int error, const base::Url& url,
                                           const ConnectionTarget& target) {
    const std::string href(url.href_without_fragment());
    core_.pool->impl().release(std::move(multi_), guarded_);
    const Clock::time_point asked = Clock::now();
    const int lasting = thread_retries_.wait_to_start(error);
    deadline_ += Clock::now() - asked;
    if (lasting != 0) return thread_shortage_error(href, lasting);
    if (!renew(target, false)) {
      return HttpError(HttpError::Kind::kRequest,
                       sending_error(href, "could not create a transfer"));
    }
    return std::nullopt;
  }

  // A shortage is never the request's result. The first time, the connections the handle keeps
  // may hold the last descriptors: they close with it, and the hop runs again at once on a new
  // handle. After that the hop waits in line until what it opens at once fits, and its time-out
  // does not run meanwhile. Each wait ends in vain when nothing of the process has found room for
  // the client's longest wait, and the chain waits at most as often as the pause before each wait
  // allows within that (ShortageRetries): a shortage that outlasts a wait, or meets the chain
  // after its last, is the request's failure.
  std::optional<HttpError> make_room(int shortage, const base::Url& url,
                                     const ConnectionTarget& target) {
    const std::string href(url.href_without_fragment());
    if (!renewed_) {
      renewed_ = true;
      multi_.reset();
      if (!renew(target, true)) return shortage_error(href, shortage);
      return std::nullopt;
    }
    // What waits holds nothing: the handle's wake-up pair and its charge go to the others in
    // line meanwhile, and the hop takes a new handle once there is room.
    multi_.reset();
    const Clock::time_point asked = Clock::now();
    const int error =
        retries_.wait_for_room(target.named ? kLookupDescriptors : std::size_t{1}, shortage);
    deadline_ += Clock::now() - asked;
    if (error != 0) return shortage_error(href, error);
    served_ = true;
    if (!renew(target, true)) return shortage_error(href, shortage);
    return std::nullopt;
  }

  Response finish(Hop hop) {
    Response response;
    response.head = std::move(hop.head);
    response.body = std::move(hop.body);
    response.body_skipped = hop.skip_body;
    response.body_truncated = hop.body_truncated;
    response.head_time = hop.head_time;
    response.total_time = Clock::now() - start_;
    if (body_error_) {
      response.body.clear();
      response.body_error = std::move(body_error_);
    }
    return response;
  }

  // Runs one request of the chain on an easy handle of its own, over the connections of
  // `multi`. An error means the chain ends without an answer.
  std::optional<HttpError> perform(CURLM* multi, Hop& hop) {
    const std::string href(hop.url.href_without_fragment());
    if (Clock::now() >= deadline_) return timed_out(href);
    Slist pinned;
    if (auto failure = pin_host(hop, pinned)) return failure;
    // The lookup took part of the request's time.
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (remaining.count() <= 0) return timed_out(href);

    if (hop.url.scheme() == "https") {
      // Read here (the first time, or again after a change) rather than by the connection, the
      // trusted certificates take their descriptor before the socket does: what the transfer
      // opens at once is its socket alone, as its handle is charged, and a reading short of a
      // descriptor waits for the one it needs. The connection has them from memory.
      const TrustAnswer trust = trusted_certificates(trust_locations());
      if (!trust.store) {
        hop.descriptor_shortage = trust.descriptor_shortage;
        if (trust.descriptor_shortage != 0) return shortage_error(href, trust.descriptor_shortage);
        return HttpError(HttpError::Kind::kRequest, sending_error(href, trust.error));
      }
    }
    const EasyHandle easy = core_.pool->impl().new_transfer(guarded_);
    if (!easy) {
      return HttpError(HttpError::Kind::kRequest,
                       sending_error(href, "could not create a transfer"));
    }
    CURL* curl = easy.get();
    curl_easy_setopt(curl, CURLOPT_URL, href.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    curl_easy_setopt(curl, CURLOPT_MAXAGE_CONN,
                     static_cast<long>(core_.pool->impl().idle_timeout().count()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, hop.error_buffer.data());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &on_open_socket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &hop);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &on_close_socket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &hop.handle.sockets());
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &on_ssl_context);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &hop);
    if (core_.connect_timeout) {
      curl_easy_setopt(
          curl, CURLOPT_CONNECTTIMEOUT_MS,
          static_cast<long>(std::max<std::int64_t>(core_.connect_timeout->count(), 1)));
    }
    if (core_.read_timeout) {
      curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
      curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &hop);
    }
    if (core_.user_agent) curl_easy_setopt(curl, CURLOPT_USERAGENT, core_.user_agent->c_str());
    if (request_.method == Request::Method::kHead) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    Slist fields;
    // Appending keeps the list's head; on failure the list stays as it was.
    const auto add_field = [&fields](const std::string& field) {
      if (!fields) {
        fields.reset(curl_slist_append(nullptr, field.c_str()));
      } else {
        curl_slist_append(fields.get(), field.c_str());
      }
    };
    if (posting_) {
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request_.body.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request_.body.data());
      // No "Expect: 100-continue" round trip for a body the server will read anyway.
      add_field("Expect:");
      if (request_.content_type) add_field("Content-Type: " + *request_.content_type);
    }
    // The caller's fields may carry credentials: they go only to the origin the caller named,
    // never to another host a redirect leads to.
    if (hop.url.origin() == origin_) {
      for (const auto& [name, value] : request_.headers) add_field(name + ": " + value);
    }
    if (fields) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, fields.get());
    // Proxies are always given explicitly, so curl never reads them from the environment.
    if (core_.proxies) {
      curl_easy_setopt(curl, CURLOPT_PROXY, core_.proxies->for_scheme(hop.url.scheme()).c_str());
      curl_easy_setopt(curl, CURLOPT_NOPROXY, core_.proxies->no_proxy.c_str());
    } else {
      curl_easy_setopt(curl, CURLOPT_PROXY, "");
      curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    }
    if (pinned) curl_easy_setopt(curl, CURLOPT_RESOLVE, pinned.get());

    const CURLcode code = run_transfer(multi, curl);
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && hop.stopped_on_purpose)) {
      if (hop.head_complete) return std::nullopt;
      return HttpError(HttpError::Kind::kRequest, sending_error(href, "no answer head"));
    }
    const std::string detail = failure_detail(code, hop);
    long connection_error = 0;
    if (curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &connection_error) == CURLE_OK) {
      hop.connection_error = static_cast<int>(connection_error);
    }
    if ((code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY) &&
        std::string_view(hop.error_buffer.data()).starts_with(kLookupNotStarted)) {
      note_lookup_not_started(hop);
    }
    if (hop.refusal) {
      const auto message = sending_error(href, hop.refusal->display_text());
      return HttpError(HttpError::Kind::kGuard, message, std::move(hop.refusal));
    }
    if (!hop.head_complete) {
      const auto kind = code == CURLE_OPERATION_TIMEDOUT || hop.read_timed_out
                            ? HttpError::Kind::kTimeout
                            : HttpError::Kind::kRequest;
      return HttpError(kind, sending_error(href, detail));
    }
    // The head arrived: a redirect is followed whatever became of its body; a final answer
    // carries the failure of its body.
    if (!hop.redirect_to) {
      body_error_ = HttpError(HttpError::Kind::kBody,
                              "error reading response body for url (" + href + "): " + detail);
    }
    return std::nullopt;
  }

  // Looks the hop's host name up with the client's own lookup, which says whether a shortage of
  // descriptors failed it, and pins curl to the answer, so that curl starts no lookup of its own,
  // whose failure would not say so. A guarded hop's URL passes the guard's check first, and the
  // guard vets the answer. Unguarded, a name curl answers itself needs no lookup, and through a
  // proxy the name is the proxy's to resolve. A lookup that failed for want of a descriptor sets
  // the hop's `descriptor_shortage`, one whose thread could not start its `thread_error`.
  std::optional<HttpError> pin_host(Hop& hop, Slist& pinned) {
    const base::Url& url = hop.url;
    const std::string href(url.href_without_fragment());
    if (core_.resolver) {
      if (auto refusal = pin_guarded_host(url, pinned, hop)) {
        if (hop.descriptor_shortage != 0) return shortage_error(href, hop.descriptor_shortage);
        if (hop.thread_error != 0) return thread_shortage_error(href, hop.thread_error);
        const auto message = sending_error(href, refusal->display_text());
        return HttpError(HttpError::Kind::kGuard, message, std::move(refusal));
      }
      return std::nullopt;
    }
    const std::string_view name = url.hostname();
    if (url.host_kind() != base::HostKind::domain || curl_answers_itself(name) || proxied(url)) {
      return std::nullopt;
    }
    auto addresses = core_.resolved->find(name, Clock::now());
    if (!addresses) {
      // Within what is left of the request's time-out, as curl's own lookup was.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
      net_guard::LookupAnswer answer =
          core_.lookup->resolve(name, std::max(left, std::chrono::milliseconds(1)));
      if (!answer.ok || answer.addresses.empty()) {
        hop.descriptor_shortage = answer.descriptor_shortage;
        if (hop.descriptor_shortage != 0) return shortage_error(href, hop.descriptor_shortage);
        hop.thread_error = answer.thread_error;
        if (hop.thread_error != 0) return thread_shortage_error(href, hop.thread_error);
        if (Clock::now() >= deadline_) return timed_out(href);
        // curl's own words for it.
        return HttpError(HttpError::Kind::kRequest,
                         sending_error(href, "Could not resolve host: " + std::string(name)));
      }
      core_.resolved->keep(name, answer.addresses, Clock::now());
      addresses = std::move(answer.addresses);
    }
    pinned.reset(curl_slist_append(nullptr, pinned_entry(url, *addresses).c_str()));
    return std::nullopt;
  }

  // Checks a guarded hop's URL and pins its host name to the resolver's vetted answer, so
  // curl connects to no address the guard has not seen. A lookup that failed for want of a
  // descriptor sets the hop's `descriptor_shortage`, one whose thread could not start its
  // `thread_error`.
  net_guard::GuardCheck pin_guarded_host(const base::Url& url, Slist& pinned, Hop& hop) {
    if (auto refusal = net_guard::check_url_target(url)) return refusal;
    if (url.host_kind() != base::HostKind::domain) return std::nullopt;
    net_guard::LookupAnswer failure;
    auto answer = core_.resolver->resolve(url.hostname(), &failure);
    if (auto* refusal = std::get_if<net_guard::GuardError>(&answer)) {
      if (!failure.ok) {
        hop.descriptor_shortage = failure.descriptor_shortage;
        hop.thread_error = failure.thread_error;
      }
      return std::move(*refusal);
    }
    const auto* addresses = std::get_if<std::vector<net_guard::IpAddress>>(&answer);
    pinned.reset(curl_slist_append(nullptr, pinned_entry(url, *addresses).c_str()));
    return std::nullopt;
  }

  static HttpError timed_out(const std::string& href) {
    return HttpError(HttpError::Kind::kTimeout, sending_error(href, "operation timed out"));
  }

  const ClientCore& core_;
  const Request& request_;
  Clock::time_point start_;
  Clock::time_point deadline_;
  bool guarded_;
  // Set once a shortage has made the chain go on with a new handle.
  bool renewed_ = false;
  // Set when the chain has just waited its turn for descriptors, for the next hop's socket.
  bool served_ = false;
  // The chain's waits for room after a shortage.
  ShortageRetries retries_;
  // The chain's waits for a thread that could not start.
  ThreadRetries thread_retries_;
  // The handle whose connections the requests of the chain use.
  PooledMulti multi_;
  std::optional<HttpError> body_error_;
  // The origin of the request's own URL: the only one its header fields are sent to.
  std::string origin_;
  // Cleared when a redirect turns the POST into a GET.
  bool posting_;
};

}  // namespace

HttpResult<Response> HttpClient::send(const Request& request) const {
  try {
    return Transfer(*core_, request).run();
  } catch (const std::exception& error) {
    return HttpError(HttpError::Kind::kRequest, sending_error(request.url, error.what()));
  }
}

const std::shared_ptr<ConnectionPool>& HttpClient::connection_pool() const noexcept {
  return core_->pool;
}

bool HttpClient::is_guarded() const noexcept { return static_cast<bool>(core_->resolver); }

}  // namespace tarvelin::http
