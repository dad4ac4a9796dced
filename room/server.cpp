#include "room/server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/runtime/error_text.h"
#include "room/least_privilege.h"
#include "room/routes.h"
#include "room/tcp_progress.h"

namespace tallumo::room {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// A request's bytes as read, pipelined ones too: a header and a body.
constexpr std::size_t kReadBufferLimit = kHeaderLimit + kBodyLimit;
constexpr auto kWriteWait = 30s;
// A stream whose write has been out this long, with more events than
// kMostBehind waiting behind it, cannot keep up, and is dropped at the
// lane's tick: its browser comes back with Last-Event-ID and loses
// nothing. Counted in time as well as events, since a burst of the log (a
// room told the game again, every phone back at once) hands a thread many
// events before it gets to the writes that fast readers finished.
constexpr auto kSlowWrite = 1s;
constexpr std::size_t kMostBehind = 256;
constexpr std::size_t kMostExtraFrames = 32;
constexpr std::size_t kFramesAWrite = 64;
// A client that has taken no byte of what waits for it for this many pings
// is dropped: its window stays shut (a page that reads nothing, once its
// receive buffer is full; a phone gone from the Wi-Fi), and it would hold
// its place for good.
constexpr int kStalledPings = 2;
// Beyond the cap, a few more connections are told 503; the rest are closed.
constexpr std::size_t kMostRefusing = 64;
// The streams' threads: a call's sends to 10,000 streams are the kernel's
// work, and shared out over a few processors they reach every phone in a
// fraction of the time one thread takes.
constexpr unsigned kMostStreamThreads = 8;

const Frame& RetryFrame() {
  static const Frame frame = std::make_shared<const std::string>("retry: 1000\n\n");
  return frame;
}
const Frame& PingFrame() {
  static const Frame frame = std::make_shared<const std::string>(": ping\n\n");
  return frame;
}

class StreamSession;
class Hub;

// A client's address as the key of its count: IPv4 as IPv4-mapped IPv6, so
// that a client counts once whichever socket family took it.
using AddressKey = asio::ip::address_v6::bytes_type;

struct AddressKeyHash {
  std::size_t operator()(const AddressKey& key) const {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
  }
};

// The connections open from each client address, on every streams'
// thread: taken once as a connection comes and given back once as it goes.
class AddressCounts {
 public:
  explicit AddressCounts(std::size_t most) : most_(most) {}

  // False when `key` has its most open already.
  bool Take(const AddressKey& key) {
    const std::lock_guard lock(mutex_);
    std::size_t& count = counts_[key];
    if (count >= most_) return false;
    ++count;
    return true;
  }
  void Give(const AddressKey& key) {
    const std::lock_guard lock(mutex_);
    const auto found = counts_.find(key);
    if (found != counts_.end() && --found->second == 0) counts_.erase(found);
  }

 private:
  const std::size_t most_;
  std::mutex mutex_;
  std::unordered_map<AddressKey, std::size_t, AddressKeyHash> counts_;
};

// One connection's place in its address's count, from its accept to its
// socket's close, passed on from its requests to its stream.
class AddressPlace {
 public:
  AddressPlace(AddressCounts& counts, const AddressKey& key) : counts_(&counts), key_(key) {}
  AddressPlace(AddressPlace&& other) noexcept
      : counts_(std::exchange(other.counts_, nullptr)), key_(other.key_) {}
  AddressPlace& operator=(AddressPlace&&) = delete;
  AddressPlace(const AddressPlace&) = delete;
  AddressPlace& operator=(const AddressPlace&) = delete;
  ~AddressPlace() {
    if (counts_ != nullptr) counts_->Give(key_);
  }

 private:
  AddressCounts* counts_;
  AddressKey key_;
};

// A client's address: an IPv4 client of a socket of both families is its
// IPv4 address, as it is on an IPv4 socket.
asio::ip::address ClientAddress(const sockaddr_storage& peer) {
  if (peer.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
    return asio::ip::address_v4(ntohl(v4.sin_addr.s_addr));
  }
  if (peer.ss_family != AF_INET6) return {};
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
  AddressKey bytes{};
  std::copy_n(v6.sin6_addr.s6_addr, bytes.size(), bytes.begin());
  const asio::ip::address_v6 address(bytes, v6.sin6_scope_id);
  if (address.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, address);
  return address;
}

AddressKey KeyOf(const asio::ip::address& address) {
  if (address.is_v4())
    return asio::ip::make_address_v6(asio::ip::v4_mapped, address.to_v4()).to_bytes();
  return address.to_v6().to_bytes();
}

// Room for one asynchronous operation's state at a time, so that a stream's
// writes, one after the other, allocate nothing.
class HandlerMemory {
 public:
  void* Allocate(std::size_t size) {
    if (!in_use_ && size <= sizeof storage_) {
      in_use_ = true;
      return storage_.data();
    }
    return ::operator new(size);
  }
  void Deallocate(void* pointer) {
    if (pointer == storage_.data()) {
      in_use_ = false;
    } else {
      ::operator delete(pointer);
    }
  }

 private:
  // A write of many buffers keeps up to 64 of them in its state.
  alignas(std::max_align_t) std::array<unsigned char, 2048> storage_{};
  bool in_use_ = false;
};

template <typename T>
class HandlerAllocator {
 public:
  using value_type = T;
  explicit HandlerAllocator(HandlerMemory& memory) : memory_(&memory) {}
  template <typename U>
  HandlerAllocator(const HandlerAllocator<U>& other) : memory_(other.memory_) {}  // NOLINT
  T* allocate(std::size_t count) { return static_cast<T*>(memory_->Allocate(sizeof(T) * count)); }
  void deallocate(T* pointer, std::size_t) { memory_->Deallocate(pointer); }
  friend bool operator==(const HandlerAllocator& a, const HandlerAllocator& b) {
    return a.memory_ == b.memory_;
  }

  HandlerMemory* memory_;
};

// Where a new stream starts, worked out on the link thread: the frames of
// its own to send first, and its place in the log.
struct StreamStart {
  std::vector<Frame> first;
  std::size_t next = 0;
  std::int64_t after = 0;  // the last id the client had when it came
  std::string card_key;
};

// One streams' thread: its own io_context with its share of the streams,
// and its own list of the log's frames (each the one shared frame of its
// event), handed over by the link thread event by event. It also accepts
// connections and reads their requests, so that a storm of phones coming
// back is taken in by every thread; the link thread answers each request.
// Only the link thread changes the room and its game log; a streams'
// thread never reads them, and everything below but the hand-overs runs
// on its own thread.
class StreamLane {
 public:
  StreamLane(std::atomic<std::size_t>& open, std::atomic<std::size_t>& streams,
             std::chrono::seconds ping_period)
      : open_(open),
        streams_open_(streams),
        ticks_a_ping_(static_cast<int>(std::max<std::int64_t>(ping_period.count(), 1))),
        ticker_(io_),
        acceptor_(io_),
        pause_(io_) {}
  StreamLane(const StreamLane&) = delete;
  StreamLane& operator=(const StreamLane&) = delete;
  ~StreamLane() {
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }

  // Accepts on its own descriptor of the listening socket `listening`;
  // false when it cannot have one.
  bool Start(Hub& hub, tcp::acceptor& listening, std::size_t max_connections);

  asio::io_context& Io() { return io_; }

  // The hand-overs, from the link thread, run here in the order given.
  void AddEvent(const Frame& frame, std::int64_t id);
  void AddVerdict(const std::string& card_key, const Frame& frame);
  // On this thread: a connection of its own becomes a stream.
  void BeginStream(tcp::socket socket, StreamStart start, AddressPlace place);

  // The log as this thread has it.
  std::size_t Size() const { return frames_.size(); }
  const Frame& At(std::size_t index) const { return frames_[index]; }
  std::int64_t IdAt(std::size_t index) const { return ids_[index]; }

  std::atomic<std::size_t>& Open() { return open_; }
  void Join(StreamSession* stream);
  void Leave(StreamSession* stream);

  // A connection accepted by any thread, from `client`, served by this
  // one from now on.
  void Take(int fd, tcp protocol, const asio::ip::address& client);

 private:
  void Tick();
  void Accept();
  // False when accepting failed for want of a descriptor, say.
  bool TakeConnections();
  void Pause();

  std::atomic<std::size_t>& open_;
  std::atomic<std::size_t>& streams_open_;  // of every lane, for the players' count
  const int ticks_a_ping_;                  // a tick a second
  asio::io_context io_{1};
  asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
  asio::steady_timer ticker_;
  int ticks_ = 0;
  std::vector<Frame> frames_;
  std::vector<std::int64_t> ids_;
  std::unordered_set<StreamSession*> streams_;
  std::unordered_multimap<std::string, StreamSession*> card_streams_;
  Hub* hub_ = nullptr;
  tcp::acceptor acceptor_;
  tcp protocol_ = tcp::v4();
  asio::steady_timer pause_;
  std::size_t max_connections_ = 0;
  std::thread thread_;
};

// What every session shares: the room, the streams' threads to fan events
// out to, and the link. Everything here runs on the link thread.
class Hub {
 public:
  Hub(asio::io_context& io, const ServerOptions& options);

  // How long a connection may take to send its next request, whole.
  std::chrono::seconds RequestWait() const { return request_wait_; }

  // False when a streams' thread cannot accept on `listening`.
  bool Start(int link_fd, tcp::acceptor& listening, std::size_t max_connections);
  void Tell(std::string line) { SendLink(std::move(line)); }
  Site& SiteOf() { return site_; }
  Room& RoomOf() { return *room_; }
  asio::io_context& Io() { return io_; }

  // Where a stream starts, every event so far handed to the lanes first.
  StreamStart StartOf(const StreamRequest& request, unsigned version);
  // Every connection, its requests' or its stream's, on any thread.
  std::atomic<std::size_t>& Open() { return open_; }
  AddressCounts& Addresses() { return addresses_; }
  std::atomic<std::size_t>& Refusing() { return refusing_; }
  // The streams' thread to serve the next connection, from any thread.
  StreamLane& NextLane() { return *lanes_[next_lane_++ % lanes_.size()]; }
  // Every line the caller has sent by now. Taken before each request is
  // answered too: a phone's request, read on another thread, never
  // overtakes a line the caller sent before it.
  void TakeLink();

 private:
  void ReadLink();
  void SendLink(std::string line);
  void WriteLink();
  void Tick();
  void FanOut();
  void Verdict(const std::string& card_key, const Frame& frame);

  asio::io_context& io_;
  std::optional<Room> room_;
  Site site_;
  asio::posix::stream_descriptor link_;
  std::array<char, std::size_t{64} * 1024> link_buffer_{};
  LineReader link_reader_;
  std::deque<std::string> link_out_;
  bool link_writing_ = false;
  asio::steady_timer ticker_;
  std::atomic<std::size_t> open_ = 0;
  std::atomic<std::size_t> open_streams_ = 0;  // the players' count, told to the caller
  std::atomic<std::size_t> refusing_ = 0;
  AddressCounts addresses_;
  std::vector<std::unique_ptr<StreamLane>> lanes_;
  std::atomic<std::size_t> next_lane_ = 0;
  std::size_t handed_ = 0;  // the log's events handed to every lane
  std::chrono::seconds request_wait_;
};

// One client's event stream, on its streams' thread: a place in the log
// and the few frames of its own (the state it started with, its card's
// verdicts, a ping).
class StreamSession : public std::enable_shared_from_this<StreamSession> {
 public:
  // On the bare socket: a stream's writes are many and small, and a
  // per-write timer would cost more than the write; the lane's tick drops a
  // write that has waited too long instead.
  StreamSession(StreamLane& lane, tcp::socket socket, StreamStart start, AddressPlace place)
      : lane_(lane),
        place_(std::move(place)),
        socket_(std::move(socket)),
        card_key_(std::move(start.card_key)),
        next_(start.next),
        after_(start.after),
        extra_(std::move(start.first)) {
    ++lane_.Open();
  }
  ~StreamSession() {
    lane_.Leave(this);
    --lane_.Open();
  }

  const std::string& CardKey() const { return card_key_; }

  void Start() {
    lane_.Join(this);
    WatchForClose();
    Pump();
  }

  // A new event in the log: sent now, or when the write out has gone.
  void Notify() { Pump(); }

  void Add(const Frame& frame) {
    if (extra_.size() >= kMostExtraFrames) return Close();
    extra_.push_back(frame);
    Pump();
  }

  bool Idle() const { return !writing_ && extra_.empty(); }
  bool CannotKeepUp(Clock::time_point now) const {
    if (!writing_) return false;
    const auto waited = now - write_began_;
    return waited > kWriteWait || (waited >= kSlowWrite && lane_.Size() - next_ > kMostBehind);
  }

  // At each ping: true once the client has taken no byte for kStalledPings
  // pings while some waited for it. Whether the room's own write is out
  // says nothing: the system's buffers take a quiet stream's few bytes for
  // hours.
  bool TookNothing() {
    const auto progress = ReadTcpProgress(socket_.native_handle());
    if (progress && progress->waiting && progress->acked == acked_) {
      return ++stalled_pings_ >= kStalledPings;
    }
    if (progress) acked_ = progress->acked;
    stalled_pings_ = 0;
    return false;
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

 private:
  // The client sends nothing more; a read ends when it goes.
  void WatchForClose() {
    socket_.async_read_some(
        asio::buffer(&probe_, 1),
        [self = shared_from_this()](beast::error_code, std::size_t) { self->Close(); });
  }

  void Pump() {
    if (writing_ || closed_) return;
    sending_.clear();
    while (sending_.size() < kFramesAWrite && !extra_.empty()) {
      sending_.push_back(std::move(extra_.front()));
      extra_.erase(extra_.begin());
    }
    while (sending_.size() < kFramesAWrite && next_ < lane_.Size()) {
      if (lane_.IdAt(next_) > after_) sending_.push_back(lane_.At(next_));
      ++next_;
    }
    if (sending_.empty()) return;
    buffers_.clear();
    for (const auto& frame : sending_) buffers_.emplace_back(asio::buffer(*frame));
    writing_ = true;
    write_began_ = Clock::now();
    asio::async_write(
        socket_, buffers_,
        asio::bind_allocator(HandlerAllocator<char>(write_memory_),
                             [self = shared_from_this()](beast::error_code error, std::size_t) {
                               self->writing_ = false;
                               self->sending_.clear();
                               if (error) return self->Close();
                               self->Pump();
                             }));
  }

  StreamLane& lane_;
  AddressPlace place_;
  tcp::socket socket_;
  std::string card_key_;
  Clock::time_point write_began_;
  std::size_t next_ = 0;
  std::int64_t after_ = 0;  // the last id the client had when it came
  std::vector<Frame> extra_;
  std::vector<Frame> sending_;
  std::vector<asio::const_buffer> buffers_;
  bool writing_ = false;
  bool closed_ = false;
  std::uint64_t acked_ = 0;  // by the client at the last ping
  int stalled_pings_ = 0;
  char probe_ = 0;
  HandlerMemory write_memory_;
};

void StreamLane::AddEvent(const Frame& frame, std::int64_t id) {
  asio::post(io_, [this, frame, id] {
    frames_.push_back(frame);
    ids_.push_back(id);
    // A closing stream only leaves once its last handler has run: the set
    // does not change while it is walked.
    for (StreamSession* stream : streams_) stream->Notify();
  });
}

void StreamLane::AddVerdict(const std::string& card_key, const Frame& frame) {
  asio::post(io_, [this, card_key, frame] {
    auto [first, last] = card_streams_.equal_range(card_key);
    for (auto at = first; at != last; ++at) at->second->Add(frame);
  });
}

void StreamLane::BeginStream(tcp::socket socket, StreamStart start, AddressPlace place) {
  std::make_shared<StreamSession>(*this, std::move(socket), std::move(start), std::move(place))
      ->Start();
}

void StreamLane::Join(StreamSession* stream) {
  if (streams_.insert(stream).second) ++streams_open_;
  if (!stream->CardKey().empty()) card_streams_.emplace(stream->CardKey(), stream);
}

void StreamLane::Leave(StreamSession* stream) {
  if (streams_.erase(stream) == 0) return;
  --streams_open_;
  if (stream->CardKey().empty()) return;
  auto [first, last] = card_streams_.equal_range(stream->CardKey());
  for (auto at = first; at != last; ++at) {
    if (at->second == stream) {
      card_streams_.erase(at);
      break;
    }
  }
}

void StreamLane::Tick() {
  ticker_.expires_after(1s);
  ticker_.async_wait([this](beast::error_code error) {
    if (error) return;
    const auto now = Clock::now();
    const bool ping = ++ticks_ % ticks_a_ping_ == 0;
    for (StreamSession* stream : streams_) {
      if (stream->CannotKeepUp(now) || (ping && stream->TookNothing())) {
        stream->Close();
      } else if (ping && stream->Idle()) {
        stream->Add(PingFrame());
      }
    }
    Tick();
  });
}

// One connection's requests, read and answered one at a time: read and
// written on the streams' thread that accepted it, answered by the routes
// on the link thread.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(Hub& hub, StreamLane& lane, tcp::socket socket, const asio::ip::address& client,
              AddressPlace place)
      : hub_(hub),
        lane_(lane),
        peer_{client.to_string()},
        place_(std::move(place)),
        stream_(std::move(socket)),
        buffer_(kReadBufferLimit) {
    ++hub_.Open();
  }
  ~HttpSession() { --hub_.Open(); }

  void Read() {
    parser_.emplace();
    LimitParser(*parser_);
    // One deadline from the wait for the first byte to the request's last:
    // an idle connection and one sending a byte at a time both go.
    stream_.expires_after(hub_.RequestWait());
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
  }

 private:
  void OnRead(beast::error_code error) {
    if (error) {
      if (auto refusal = ReadErrorResponse(error)) return Write(std::move(*refusal));
      return Shut();
    }
    auto request = std::make_shared<Request>(parser_->release());
    parser_.reset();
    asio::post(hub_.Io(), [self = shared_from_this(), request] { self->Answer(*request); });
  }

  // On the link thread: the answer goes back to this connection's thread.
  void Answer(const Request& request) {
    hub_.TakeLink();
    auto self = shared_from_this();
    const auto respond = [self](Response response) {
      auto kept = std::make_shared<Response>(std::move(response));
      asio::post(self->lane_.Io(), [self, kept] { self->Write(std::move(*kept)); });
    };
    const auto stream = Route(hub_.SiteOf(), request, peer_, respond, Clock::now());
    if (!stream) return;
    // Posted after every event so far: the lane's log then is the link
    // thread's, place for place, when the stream starts.
    asio::post(lane_.Io(), [self, start = hub_.StartOf(*stream, request.version())]() mutable {
      self->stream_.expires_never();
      self->lane_.BeginStream(self->stream_.release_socket(), std::move(start),
                              std::move(self->place_));
    });
  }

  void Write(Response response) {
    auto kept = std::make_shared<Response>(std::move(response));
    stream_.expires_after(kWriteWait);
    http::async_write(stream_, *kept,
                      [self = shared_from_this(), kept](beast::error_code error, std::size_t) {
                        if (error) return;
                        if (kept->keep_alive()) return self->Read();
                        self->Shut();
                      });
  }

  void Shut() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  Hub& hub_;
  StreamLane& lane_;
  const Peer peer_;
  AddressPlace place_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

// A connection beyond a cap: told 503 and why, and closed.
void Refuse(Hub& hub, tcp::socket socket, std::string_view why) {
  if (hub.Refusing().fetch_add(1) >= kMostRefusing) {
    --hub.Refusing();
    return;
  }
  struct Refusal {
    Refusal(Hub& hub, tcp::socket socket, std::string_view why)
        : hub(hub),
          stream(std::move(socket)),
          response(ErrorResponse(http::status::service_unavailable, why, 11, false)) {}
    Refusal(const Refusal&) = delete;
    Refusal& operator=(const Refusal&) = delete;
    ~Refusal() { --hub.Refusing(); }
    Hub& hub;
    beast::tcp_stream stream;
    Response response;
  };
  auto refusal = std::make_shared<Refusal>(hub, std::move(socket), why);
  refusal->response.set(http::field::retry_after, "5");
  refusal->stream.expires_after(5s);
  http::async_write(refusal->stream, refusal->response, [refusal](beast::error_code, std::size_t) {
    beast::error_code ignored;
    refusal->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  });
}

Hub::Hub(asio::io_context& io, const ServerOptions& options)
    : io_(io),
      room_(
          std::in_place, options.state_folder,
          Room::Sinks{[this](std::string line) { SendLink(std::move(line)); }, [this] { FanOut(); },
                      [this](const std::string& key, const Frame& frame) { Verdict(key, frame); }}),
      site_{*room_, options.join_url, options.hosts},
      link_(io),
      ticker_(io),
      addresses_(options.max_per_address),
      request_wait_(options.request_wait) {
  const unsigned lanes = std::clamp(std::thread::hardware_concurrency(), 1U, kMostStreamThreads);
  for (unsigned i = 0; i < lanes; ++i)
    lanes_.push_back(std::make_unique<StreamLane>(open_, open_streams_, options.ping_period));
  room_->SetCardsPerPhone(options.cards_per_phone);
}

bool Hub::Start(int link_fd, tcp::acceptor& listening, std::size_t max_connections) {
  for (auto& lane : lanes_) {
    if (!lane->Start(*this, listening, max_connections)) return false;
  }
  link_.assign(link_fd);
  ReadLink();
  Tick();
  return true;
}

StreamStart Hub::StartOf(const StreamRequest& request, unsigned version) {
  FanOut();
  GameLog& log = room_->Log();
  StreamStart start;
  http::response<http::empty_body> header{http::status::ok, version};
  header.set(http::field::content_type, "text/event-stream");
  header.set(http::field::cache_control, "no-store");
  header.set("X-Content-Type-Options", "nosniff");
  header.keep_alive(false);
  std::ostringstream text;
  text << header.base();
  start.first.push_back(std::make_shared<const std::string>(text.str()));
  start.first.push_back(RetryFrame());
  // An id of another game gets the state: the events after it would mix
  // two games. A room not told its game yet takes the id as it is.
  if (request.after && (log.Facts() == nullptr || log.InThisGame(*request.after))) {
    // Ids, not places: a room started again may not have been told the
    // game up to this id yet, and must not send its start a second time.
    start.after = *request.after;
    start.next = log.FirstAfter(start.after);
  } else {
    start.first.push_back(log.StateFrame());
    start.next = log.Size();
  }
  start.card_key = request.card_key;
  if (!start.card_key.empty()) {
    start.first.push_back(
        MakeFrame(-1, "verdicts", {{"verdicts", room_->Claims().Verdicts(start.card_key)}}));
  }
  return start;
}

void Hub::ReadLink() {
  // Armed before the link is read, so that no line coming between the two
  // goes unseen.
  link_.async_wait(asio::posix::stream_descriptor::wait_read, [this](beast::error_code error) {
    if (error) return io_.stop();
    ReadLink();
  });
  TakeLink();
}

void Hub::TakeLink() {
  for (;;) {
    const ssize_t n =
        ::recv(link_.native_handle(), link_buffer_.data(), link_buffer_.size(), MSG_DONTWAIT);
    if (n > 0) {
      link_reader_.Feed(
          {link_buffer_.data(), static_cast<std::size_t>(n)},
          [this](std::string_view line) { room_->OnLinkLine(line); },
          [this] { room_->OnOverlongLine(); });
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // The caller ended or died: the room goes with it, at once.
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) io_.stop();
      return;
    }
  }
}

void Hub::SendLink(std::string line) {
  link_out_.push_back(std::move(line));
  if (!link_writing_) WriteLink();
}

void Hub::WriteLink() {
  if (link_out_.empty()) return;
  link_writing_ = true;
  asio::async_write(link_, asio::buffer(link_out_.front()),
                    [this](beast::error_code error, std::size_t) {
                      link_writing_ = false;
                      if (error) return io_.stop();
                      link_out_.pop_front();
                      WriteLink();
                    });
}

void Hub::Tick() {
  ticker_.expires_after(1s);
  ticker_.async_wait([this](beast::error_code error) {
    if (error) return;
    room_->ExpireQuestions(Clock::now());
    room_->CountPlayers(open_streams_.load());
    Tick();
  });
}

void Hub::FanOut() {
  const GameLog& log = room_->Log();
  for (; handed_ < log.Size(); ++handed_) {
    for (auto& lane : lanes_) lane->AddEvent(log.At(handed_), log.IdAt(handed_));
  }
}

void Hub::Verdict(const std::string& card_key, const Frame& frame) {
  for (auto& lane : lanes_) lane->AddVerdict(card_key, frame);
}

bool StreamLane::Start(Hub& hub, tcp::acceptor& listening, std::size_t max_connections) {
  hub_ = &hub;
  max_connections_ = max_connections;
  // A descriptor of its own, so that this thread's reactor waits on it.
  const int fd = ::dup(listening.native_handle());
  if (fd < 0) return false;
  beast::error_code error;
  acceptor_.assign(listening.local_endpoint(error).protocol(), fd, error);
  if (error) {
    ::close(fd);
    return false;
  }
  protocol_ = acceptor_.local_endpoint(error).protocol();
  // Accepted until none waits: every copy shares the flag.
  if (!error) acceptor_.non_blocking(true, error);
  if (error) return false;
  Tick();
  Accept();
  thread_ = std::thread([this] { io_.run(); });
  return true;
}

void StreamLane::Accept() {
  // Armed before the queue is emptied, so that no connection coming
  // between the two waits unseen.
  acceptor_.async_wait(tcp::acceptor::wait_read, [this](beast::error_code error) {
    if (error) return Pause();
    Accept();
  });
  // Out of descriptors, say: wait a moment rather than spin.
  if (!TakeConnections()) acceptor_.cancel();
}

bool StreamLane::TakeConnections() {
  // Every connection waiting, each to the next thread in turn: the threads
  // share the streams evenly, whichever of them woke.
  for (;;) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    const int fd = ::accept4(acceptor_.native_handle(), reinterpret_cast<sockaddr*>(&peer), &size,
                             SOCK_CLOEXEC);
    if (fd >= 0) {
      hub_->NextLane().Take(fd, protocol_, ClientAddress(peer));
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return true;
    } else if (errno != EINTR && errno != ECONNABORTED) {
      return false;
    }
  }
}

void StreamLane::Pause() {
  pause_.expires_after(100ms);
  pause_.async_wait([this](beast::error_code) { Accept(); });
}

void StreamLane::Take(int fd, tcp protocol, const asio::ip::address& client) {
  asio::post(io_, [this, fd, protocol, client] {
    tcp::socket socket(io_);
    beast::error_code error;
    socket.assign(protocol, fd, error);
    const AddressKey key = KeyOf(client);
    if (error) {
      ::close(fd);
    } else if (hub_->Open() >= max_connections_) {
      Refuse(*hub_, std::move(socket), "the room is full; try again soon");
    } else if (!hub_->Addresses().Take(key)) {
      Refuse(*hub_, std::move(socket), "too many connections from this address; try again soon");
    } else {
      std::make_shared<HttpSession>(*hub_, *this, std::move(socket), client,
                                    AddressPlace(hub_->Addresses(), key))
          ->Read();
    }
  });
}

// Descriptors kept for what is not a connection: the link, the state
// folder's files, the standard streams, and each thread's own (its epoll,
// eventfd and timer, and its copy of the listening socket).
constexpr std::size_t kSpareDescriptors = 16 + 4 * (kMostStreamThreads + 1);

// As many descriptors as the system lets this process have; gives how many
// connections they leave room for, the few being refused 503 counted in.
std::size_t RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return SIZE_MAX;
  if (limit.rlim_cur < limit.rlim_max) {
    const rlim_t wanted = limit.rlim_max;
    limit.rlim_cur = wanted;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  const auto open = static_cast<std::size_t>(limit.rlim_cur);
  const std::size_t kept = kSpareDescriptors + kMostRefusing;
  return open > kept ? open - kept : 1;
}

std::string EndpointText(const tcp::endpoint& endpoint) {
  const auto address = endpoint.address();
  const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  return host + ":" + std::to_string(endpoint.port());
}

// Opens and binds the listening socket; false with the reason told.
bool Listen(tcp::acceptor& acceptor, const ServerOptions& options, const std::string& name) {
  beast::error_code error;
  tcp::endpoint endpoint;
  if (options.address.empty()) {
    endpoint = tcp::endpoint(tcp::v6(), options.port);
    acceptor.open(endpoint.protocol(), error);
    if (!error) acceptor.set_option(asio::ip::v6_only(false), error);
    if (error) {
      // No IPv6 here: every IPv4 interface then.
      if (acceptor.is_open()) acceptor.close();
      endpoint = tcp::endpoint(tcp::v4(), options.port);
      error.clear();
      acceptor.open(endpoint.protocol(), error);
    }
  } else {
    const auto address = asio::ip::make_address(options.address, error);
    if (error) {
      std::cerr << name << ": " << options.address << ": not an IP address\n";
      return false;
    }
    endpoint = tcp::endpoint(address, options.port);
    acceptor.open(endpoint.protocol(), error);
  }
  if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    std::cerr << name << ": " << EndpointText(endpoint) << ": " << error.message() << '\n';
    return false;
  }
  return true;
}

}  // namespace

int RunServer(const ServerOptions& options, const std::string& name) {
  std::signal(SIGPIPE, SIG_IGN);
  // Past the process's own limit a connection would wait unanswered in the
  // backlog: the cap stays below it, so that the room says 503 instead.
  const std::size_t max_connections = std::min(options.max_connections, RaiseDescriptorLimit());
  if (fcntl(options.link_fd, F_GETFD) < 0) {
    std::cerr << name << ": --link-fd " << options.link_fd << ": no such open descriptor\n";
    return 2;
  }
  fcntl(options.link_fd, F_SETFD, FD_CLOEXEC);
  asio::io_context io{1};
  std::optional<Hub> hub;
  try {
    hub.emplace(io, options);
  } catch (const std::exception& error) {
    std::cerr << name << ": " << options.state_folder << ": " << ExceptionText(error) << '\n';
    return 1;
  }
  tcp::acceptor acceptor(io);
  if (!Listen(acceptor, options, name)) return 1;
  const tcp::endpoint bound = acceptor.local_endpoint();
  // Bound and its state read: from here on the room writes only its state
  // folder, binds only this port and connects nowhere. Before any thread
  // starts: Landlock binds this thread and those it starts later alone.
  const SandboxResult sandbox =
      EnterSandbox(hub->RoomOf().Tokens().FolderFd(), options.state_folder, bound.port());
  std::cout << "listening on " << EndpointText(bound) << '\n'
            << "sandbox: " << DescribeSandbox(sandbox) << std::endl;
  if (!hub->Start(options.link_fd, acceptor, max_connections)) {
    std::cerr << name << ": " << EndpointText(bound) << ": no descriptor left to accept on\n";
    return 1;
  }
  // The streams' threads accept, each on its own copy, which holds the port.
  acceptor.close();
  // The caller learns the port too (port 0 picks a free one).
  hub->Tell(ListeningLine(bound.address().to_string(), bound.port()));
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&io](beast::error_code, int) { io.stop(); });
  io.run();
  // Every token is on the disk before it is handed out: nothing is left to
  // save, and the sessions still open (and the answers they wait for) end
  // with the process rather than one by one after the hub they report to.
  std::cout.flush();
  std::_Exit(0);
}

}  // namespace tallumo::room
