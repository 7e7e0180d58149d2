/*
 * Answers DNS queries over UDP with a "no such name" reply and counts them. The constructor binds
 * the socket and starts the serving thread only if that worked; otherwise it leaves the reason in
 * `error_`. The thread parses each question, counts it under the mutex that the `queries`
 * overloads also take, and sends the same buffer back as the reply.
 */
#include "support/loopback_name_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cctype>
#include <optional>

#include "support/own_mount_namespace.h"

namespace tarvelin::testing {
namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::uint16_t kResponse = 0x8000;
constexpr std::uint16_t kKeptQueryBits = 0x7900;  // opcode and "recursion desired"
constexpr std::uint16_t kRecursionAvailable = 0x0080;
constexpr std::uint16_t kNoSuchName = 3;

// DNS fields are big-endian: bytes 0x01 0x00 read as 0x0100 on any host.
std::uint16_t read_u16(const unsigned char* at) {
  return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

void write_u16(unsigned char* at, std::uint16_t value) {
  at[0] = static_cast<unsigned char>(value >> 8);
  at[1] = static_cast<unsigned char>(value & 0xff);
}

// The question of a query: its name in lower case, its type, and where it ends.
struct Question {
  std::string name;
  std::uint16_t type = 0;
  std::size_t end = 0;
};

// Walks the length-prefixed labels after the header and joins them with dots. For "a.b" the bytes
// 1 'a' 1 'b' 0 start at offset 12, the zero sits at 16, the type at 17, and `end` is 21.
std::optional<Question> read_question(const unsigned char* message, std::size_t size) {
  Question question;
  std::size_t at = kHeaderSize;
  while (at < size && message[at] != 0) {
    const std::size_t length = message[at];
    // Compressed names do not occur in a question.
    if (length > 63 || at + 1 + length > size) return std::nullopt;
    if (!question.name.empty()) question.name += '.';
    for (std::size_t i = 0; i < length; ++i) {
      question.name += static_cast<char>(std::tolower(message[at + 1 + i]));
    }
    at += 1 + length;
  }
  // Needs the zero byte, two bytes of type and two of class; a name that runs to the end of the
  // message without its zero fails here as well.
  if (at + 5 > size) return std::nullopt;
  question.type = read_u16(message + at + 1);
  question.end = at + 5;
  return question;
}

}  // namespace

LoopbackNameServer::LoopbackNameServer()
    : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (!socket_.valid() ||
      ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error_ = system_failure("binding 127.0.0.1 port 53");
    return;
  }
  thread_ = std::thread([this] { serve(); });
}

LoopbackNameServer::~LoopbackNameServer() {
  stopping_ = true;
  // After a failed bind there is no thread to join. A running one sees the flag within about 20
  // ms, the poll timeout in `serve`.
  if (thread_.joinable()) thread_.join();
}

std::size_t LoopbackNameServer::queries(const std::string& name, std::uint16_t type) const {
  std::lock_guard lock(mutex_);
  const auto found = counts_.find({name, type});
  return found == counts_.end() ? 0 : found->second;
}

std::size_t LoopbackNameServer::queries(const std::string& name) const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& [key, queries] : counts_) {
    if (key.first == name) count += queries;
  }
  return count;
}

void LoopbackNameServer::serve() {
  std::array<unsigned char, 1500> message{};
  while (!stopping_) {
    pollfd ready{socket_.get(), POLLIN, 0};
    if (::poll(&ready, 1, 20) <= 0) continue;
    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    const ssize_t received = ::recvfrom(socket_.get(), message.data(), message.size(), 0,
                                        reinterpret_cast<sockaddr*>(&peer), &peer_length);
    // The signed comparison also catches recvfrom's -1, which would turn into a huge size if
    // compared unsigned.
    if (received < static_cast<ssize_t>(kHeaderSize)) continue;
    const auto question = read_question(message.data(), static_cast<std::size_t>(received));
    if (!question) continue;
    {
      std::lock_guard lock(mutex_);
      // Counted before the reply is sent, so a client that has its answer finds its query in the
      // count.
      ++counts_[{question->name, question->type}];
    }
    // The query's header and question, turned into an answer without records.
    const std::uint16_t flags = read_u16(message.data() + 2);
    // A plain recursive query with flags 0x0100 gets 0x8183 back; the query's ID in bytes 0 and 1
    // stays untouched, so the client can match the reply.
    write_u16(message.data() + 2,
              kResponse | (flags & kKeptQueryBits) | kRecursionAvailable | kNoSuchName);
    // One question and no records: the reply is cut at the question's end, so any additional
    // records of the query must not be counted.
    write_u16(message.data() + 4, 1);
    write_u16(message.data() + 6, 0);
    write_u16(message.data() + 8, 0);
    write_u16(message.data() + 10, 0);
    ::sendto(socket_.get(), message.data(), question->end, MSG_NOSIGNAL,
             reinterpret_cast<const sockaddr*>(&peer), peer_length);
  }
}

}  // namespace tarvelin::testing
