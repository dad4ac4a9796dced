// tallumo_sse_storm_client: the reconnect storm's phones for
// bench/delivery_bench.sh. N event streams on 127.0.0.1:PORT that, like a
// browser's EventSource, come back after a drop with Last-Event-ID once the
// room's retry time has passed, and again each retry time until the room
// answers. Prints "ready N" once every stream has its state; then, when
// each stream has been dropped and is back with every call up to LAST_ID
// (the id read from the file LAST_ID_FILE once it is there), in order and
// none twice, prints "back N", the latest moment one came back in full
// ("last-back NS", CLOCK_MONOTONIC nanoseconds) and "bad N", the streams
// that missed a call or got one twice. With PHONES_FILE, writes there a line
// a phone: the connections it tried after the drop, the moment its
// stream's header came back and the moment it had every call ("TRIES NS
// NS"). In C++ on one thread, so that a phone's own work is a few
// microseconds and the storm's figure is the room's.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/asio.hpp>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/sse_bench.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using tallumo::bench::MonotonicNs;
using namespace std::chrono_literals;

// Bounds on what the room may send before a block ends.
constexpr std::size_t kLongestBlock = std::size_t{1} << 20;

std::optional<std::int64_t> Number(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

class Storm;

class Phone {
 public:
  Phone(Storm& storm, asio::io_context& io) : storm_(storm), socket_(io), timer_(io) {}

  void Connect();

  int tries = 0;  // connections tried since the drop
  bool dropped = false;
  std::int64_t id_at_drop = 0;
  std::vector<std::int64_t> ids_after_drop;
  std::int64_t answered_at = 0;  // the first header after the drop
  std::int64_t back_at = 0;

 private:
  void Read();
  void Take();
  // One block of the stream; false once the phone is back in full.
  bool TakeBlock(std::string_view block);
  void Drop();

  Storm& storm_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  std::string request_;
  std::string buffer_;
  std::array<char, 16384> chunk_{};
  std::optional<std::int64_t> last_id_;
  std::chrono::milliseconds retry_{1000};
  bool has_state_ = false;
  bool header_seen_ = false;
};

class Storm {
 public:
  Storm(std::uint16_t port, std::size_t count, std::string last_id_file)
      : endpoint_(asio::ip::make_address("127.0.0.1"), port),
        count_(count),
        last_id_file_(std::move(last_id_file)),
        pacer_(io_) {
    for (std::size_t i = 0; i < count; ++i) phones_.push_back(std::make_unique<Phone>(*this, io_));
  }

  void Run() {
    ConnectFrom(0);
    io_.run();
  }

  const tcp::endpoint& Endpoint() const { return endpoint_; }
  asio::io_context& Io() { return io_; }

  // The browser's wait before it comes back: the retry time and a little.
  std::chrono::milliseconds Jittered(std::chrono::milliseconds retry) {
    std::uniform_real_distribution<double> extra(0.0, 0.05);
    return std::chrono::milliseconds(
        static_cast<std::int64_t>(static_cast<double>(retry.count()) * (1.0 + extra(random_))));
  }

  void Ready() {
    if (++ready_ == count_) std::cout << "ready " << count_ << std::endl;
  }

  // The id every phone must get back to, once the storm has begun.
  std::optional<std::int64_t> Target() {
    if (!target_ && access(last_id_file_.c_str(), F_OK) == 0) {
      std::ifstream file(last_id_file_);
      std::int64_t id = 0;
      if (file >> id) target_ = id;
    }
    return target_;
  }

  void Back() {
    if (++back_ == count_) io_.stop();
  }

  // Every phone back: the figures, and the phones' lines to `phones_file`.
  int Report(const std::string& phones_file) {
    const std::int64_t target = target_.value_or(0);
    std::size_t back = 0;
    std::size_t bad = 0;
    std::int64_t last_back = 0;
    for (const auto& phone : phones_) {
      if (phone->back_at != 0) ++back;
      last_back = std::max(last_back, phone->back_at);
      // Every event's id is the one before it and one: each call missed
      // comes once, in order.
      bool whole = phone->ids_after_drop.size() ==
                   static_cast<std::size_t>(std::max<std::int64_t>(0, target - phone->id_at_drop));
      for (std::size_t i = 0; whole && i < phone->ids_after_drop.size(); ++i) {
        whole = phone->ids_after_drop[i] == phone->id_at_drop + 1 + static_cast<std::int64_t>(i);
      }
      if (!whole) ++bad;
    }
    std::cout << "back " << back << "\nlast-back " << last_back << "\nbad " << bad << std::endl;
    if (!phones_file.empty()) {
      std::ofstream out(phones_file);
      for (const auto& phone : phones_) {
        out << phone->tries << ' ' << phone->answered_at << ' ' << phone->back_at << '\n';
      }
    }
    return 0;
  }

 private:
  // The first connections a hundred at a time, as phones join over a while.
  void ConnectFrom(std::size_t first) {
    const std::size_t last = std::min(first + 100, phones_.size());
    for (std::size_t i = first; i < last; ++i) phones_[i]->Connect();
    if (last == phones_.size()) return;
    pacer_.expires_after(10ms);
    pacer_.async_wait([this, last](error_code) { ConnectFrom(last); });
  }

  asio::io_context io_{1};
  tcp::endpoint endpoint_;
  std::size_t count_;
  std::string last_id_file_;
  asio::steady_timer pacer_;
  std::vector<std::unique_ptr<Phone>> phones_;
  std::mt19937 random_{std::random_device{}()};
  std::optional<std::int64_t> target_;
  std::size_t ready_ = 0;
  std::size_t back_ = 0;
};

void Phone::Connect() {
  if (dropped) ++tries;
  socket_ = tcp::socket(storm_.Io());
  socket_.async_connect(storm_.Endpoint(), [this](error_code error) {
    if (error) return Drop();
    request_ = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (last_id_) request_ += "Last-Event-ID: " + std::to_string(*last_id_) + "\r\n";
    request_ += "\r\n";
    asio::async_write(socket_, asio::buffer(request_), [this](error_code error, std::size_t) {
      if (error) return Drop();
      Read();
    });
  });
}

void Phone::Read() {
  socket_.async_read_some(asio::buffer(chunk_), [this](error_code error, std::size_t n) {
    if (error) return Drop();
    buffer_.append(chunk_.data(), n);
    Take();
  });
}

void Phone::Take() {
  std::size_t at = 0;
  if (!header_seen_) {
    const auto end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) return Read();
    header_seen_ = true;
    if (dropped && answered_at == 0) answered_at = MonotonicNs();
    at = end + 4;
  }
  for (;;) {
    const auto end = buffer_.find("\n\n", at);
    if (end == std::string::npos) break;
    if (!TakeBlock(std::string_view(buffer_).substr(at, end - at))) return;
    at = end + 2;
  }
  buffer_.erase(0, at);
  if (buffer_.size() > kLongestBlock) return Drop();
  Read();
}

bool Phone::TakeBlock(std::string_view block) {
  std::optional<std::int64_t> id;
  std::string_view event;
  while (!block.empty()) {
    const auto end = block.find('\n');
    const std::string_view line = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
    if (line.starts_with("id: ")) {
      id = Number(line.substr(4));
    } else if (line.starts_with("event: ")) {
      event = line.substr(7);
    } else if (line.starts_with("retry: ")) {
      if (const auto ms = Number(line.substr(7))) retry_ = std::chrono::milliseconds(*ms);
    }
  }
  if (event == "state" && !has_state_) {
    has_state_ = true;
    last_id_ = id;
    storm_.Ready();
    return true;
  }
  if (!id) return true;
  if (dropped) ids_after_drop.push_back(*id);
  last_id_ = id;
  const auto target = storm_.Target();
  if (dropped && target && *id >= *target) {
    back_at = MonotonicNs();
    error_code ignored;
    socket_.close(ignored);
    storm_.Back();
    return false;
  }
  return true;
}

void Phone::Drop() {
  if (has_state_ && !dropped) {
    dropped = true;
    id_at_drop = last_id_.value_or(0);
  }
  error_code ignored;
  socket_.close(ignored);
  buffer_.clear();
  header_seen_ = false;
  // A browser's EventSource waits the retry time, then comes back.
  timer_.expires_after(storm_.Jittered(retry_));
  timer_.async_wait([this](error_code) { Connect(); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::cerr << "usage: tallumo_sse_storm_client PORT N LAST_ID_FILE [PHONES_FILE]\n";
    return 2;
  }
  const auto port = Number(argv[1]);
  const auto count = Number(argv[2]);
  if (!port || *port <= 0 || *port > 65535 || !count || *count <= 0) {
    std::cerr << "tallumo_sse_storm_client: PORT is 1 to 65535, N a count\n";
    return 2;
  }
  tallumo::bench::RaiseOpenFileLimit();
  try {
    Storm storm(static_cast<std::uint16_t>(*port), static_cast<std::size_t>(*count), argv[3]);
    storm.Run();
    return storm.Report(argc == 5 ? argv[4] : "");
  } catch (const std::exception& error) {
    std::cerr << "tallumo_sse_storm_client: " << error.what() << '\n';
    return 1;
  }
}
