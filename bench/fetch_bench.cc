// Fetching against a loopback server: one client for every page (connections and TLS state
// reused) against a client per page with its own pool or sharing one; and the per-page text
// work of a fetch (charset decoding and reading the envelope back).
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"
#include "quarnel/config/crawl_config.h"
#include "quarnel/crawler/fetch_envelope.h"
#include "quarnel/crawler/request_crawler_fetch.h"
#include "quarnel/http/body_text.h"
#include "quarnel/http/connection_pool.h"

namespace {

using namespace tarvelin;

// Answers every request on 127.0.0.1 with one fixed keep-alive answer.
class LoopbackSite {
 public:
  explicit LoopbackSite(std::size_t body_size) {
    // The wrapper tags add 12 and 14 bytes, so a body_size of 50,000 gives a Content-Length of
    // 50,026. The length must match the body exactly, or a keep-alive client would misjudge where
    // the next answer starts.
    const std::string body = "<html><body>" + std::string(body_size, 'x') + "</body></html>";
    answer_ = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n" + body;
    const bench::LoopbackListener listening = bench::listen_on_loopback(128);
    listener_ = listening.socket;
    port_ = listening.port;
    // Started last, because the new thread reads listener_ at once and the workers it spawns read
    // answer_ without a lock.
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  // Shutting the listener down wakes the blocked accept. The acceptor is joined before the vectors
  // are walked, so no worker can be added meanwhile. Shutting each connection down then ends its
  // worker's read, and descriptors are closed only after the joins, so no worker uses a closed or
  // reused number. Holding mutex_ during the joins cannot deadlock, since serve() does not take
  // it.
  ~LoopbackSite() {
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    acceptor_.join();
    std::lock_guard lock(mutex_);
    for (int connection : connections_) shutdown(connection, SHUT_RDWR);
    for (std::thread& worker : workers_) worker.join();
    for (int connection : connections_) close(connection);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/page"; }

 private:
  void accept_loop() {
    while (!stopping_) {
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      // Locked only after accept returns, so the mutex is not held while waiting for a client.
      std::lock_guard lock(mutex_);
      connections_.push_back(connection);
      workers_.emplace_back([this, connection] { serve(connection); });
    }
  }

  // Takes a blank line as the end of a request and ignores its content, so it suits requests
  // without a body. pending keeps an incomplete header between reads, and two requests arriving in
  // one read get two answers.
  void serve(int connection) {
    std::string pending;
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(connection, buffer, sizeof buffer);
      if (got <= 0) return;
      pending.append(buffer, static_cast<std::size_t>(got));
      for (auto end = pending.find("\r\n\r\n"); end != std::string::npos;
           end = pending.find("\r\n\r\n")) {
        pending.erase(0, end + 4);
        // write may accept only part of the answer, so the loop continues from the first unsent
        // byte.
        for (std::size_t sent = 0; sent < answer_.size();) {
          const ssize_t wrote = write(connection, answer_.data() + sent, answer_.size() - sent);
          if (wrote <= 0) return;
          sent += static_cast<std::size_t>(wrote);
        }
      }
    }
  }

  std::string answer_;
  int listener_ = -1;
  int port_ = 0;
  // Atomic because the destructor sets it while the acceptor thread reads it.
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<int> connections_;
  std::vector<std::thread> workers_;
};

void BM_FetchWithOneClient(benchmark::State& state) {
  LoopbackSite site(50'000);
  // Built before the timed loop, so only fetches are measured.
  const auto client = crawler::build_request_client(CrawlConfig::with_url(site.url()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(crawler::fetch_page(*client, site.url()));
  }
}
BENCHMARK(BM_FetchWithOneClient)->UseRealTime();

void BM_FetchWithAClientPerPage(benchmark::State& state) {
  LoopbackSite site(50'000);
  const CrawlConfig config = CrawlConfig::with_url(site.url());
  for (auto _ : state) {
    // Building and destroying the client both fall inside the timed loop.
    const auto client = crawler::build_request_client(config);
    benchmark::DoNotOptimize(crawler::fetch_page(*client, site.url()));
  }
}
BENCHMARK(BM_FetchWithAClientPerPage)->UseRealTime();

void BM_FetchWithAClientPerPageSharingAPool(benchmark::State& state) {
  LoopbackSite site(50'000);
  // Declared outside the loop, so the pool outlives the client of each iteration.
  const auto pool = http::ConnectionPool::create(8, std::chrono::seconds(30));
  for (auto _ : state) {
    const auto client = http::HttpClientBuilder().connection_pool(pool).build();
    benchmark::DoNotOptimize(crawler::fetch_page(client.value(), site.url()));
  }
}
BENCHMARK(BM_FetchWithAClientPerPageSharingAPool)->UseRealTime();

// All eight threads share one site and one client through the statics. The library holds the
// threads at the loop's start and end, so thread 0 can set up before it and tear down after it.
void BM_ConcurrentFetches(benchmark::State& state) {
  static LoopbackSite* site = nullptr;
  static std::optional<http::HttpClient> client;
  if (state.thread_index() == 0) {
    site = new LoopbackSite(50'000);
    client = crawler::build_request_client(CrawlConfig::with_url(site->url()));
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(crawler::fetch_page(*client, site->url()));
  }
  if (state.thread_index() == 0) {
    client.reset();
    delete site;
  }
}
BENCHMARK(BM_ConcurrentFetches)->Threads(8)->UseRealTime();

void BM_DecodeShiftJis(benchmark::State& state) {
  std::string bytes;
  // 300,000 groups of four bytes make 1,200,000 bytes of input, which is what the rate counts, not
  // the decoded text.
  for (int i = 0; i < 300'000; ++i) bytes += "\x93\xFA\x96\x7B";
  for (auto _ : state) {
    benchmark::DoNotOptimize(http::decode_body_text(bytes, "text/html; charset=Shift_JIS"));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeShiftJis);

void BM_ParseEnvelope(benchmark::State& state) {
  crawler::FetchEnvelope envelope;
  envelope.content = std::string(1'000'000, 'x');
  envelope.status_code = 200;
  // Serialised once outside the loop; the rate is based on this text's length, not on the
  // content's.
  const std::string text = envelope.to_json_text();
  for (auto _ : state) benchmark::DoNotOptimize(crawler::parse_fetch_envelope(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseEnvelope);

}  // namespace
