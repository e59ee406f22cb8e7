#include "vextrel/dlpc/dlpc485.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>

#include "support/text/text.h"

namespace dlpc {

namespace {

using namespace std::chrono_literals;
constexpr std::chrono::milliseconds kReadTimeout = 150ms;
constexpr std::chrono::milliseconds kTurnSleep = 20ms;
constexpr std::size_t kReadChunk = 256;

std::string upper_ascii(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Whether a reply may rightly come much later than kReplyWait: during a timed
// exposure the board answers 查投光结束 (M737) only when the light goes off.
bool reply_may_be_late(const std::string& cmd) {
  return upper_ascii(std::string(support::trim_blanks(cmd))).starts_with("M737");
}

// The description without a trailing "(COMn)" and the blanks around it.
std::string without_com_suffix(const std::string& description) {
  std::string d(support::trim_blanks(description));
  if (d.empty() || d.back() != ')') return d;
  const std::size_t open = d.rfind('(');
  if (open == std::string::npos) return d;
  const std::string inner = upper_ascii(d.substr(open + 1, d.size() - open - 2));
  if (inner.size() < 4 || !inner.starts_with("COM")) return d;
  if (!std::all_of(inner.begin() + 3, inner.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return d;
  }
  return std::string(support::trim_blanks(std::string_view(d).substr(0, open)));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> port_labels(
    const std::vector<serial::PortInfo>& ports) {
  std::vector<std::string> labels;
  std::vector<std::string> tails;
  for (const serial::PortInfo& p : ports) {
    std::string description = without_com_suffix(p.description);
    if (upper_ascii(description) == upper_ascii(p.device)) description.clear();
    // Only the end is trimmed: a device name keeps its own leading blanks.
    std::string label = p.device + "  " + description;
    label.erase(label.find_last_not_of(" \t\n\v\f\r") + 1);
    labels.push_back(std::move(label));
    tails.push_back(!p.location.empty() ? p.location : p.serial_number);
  }
  std::map<std::string, int> count;
  for (const std::string& l : labels)
    ++count[l];
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    std::string label = labels[i];
    if (count[labels[i]] > 1 && !tails[i].empty()) label += "  [" + tails[i] + "]";
    out.emplace_back(ports[i].device, std::move(label));
  }
  return out;
}

DLPC485::DLPC485(Callback on_event_cb, serial::PortOpener opener, bool has_serial)
    : on_event(std::move(on_event_cb)),
      opener_(std::move(opener)),
      has_serial_(has_serial),
      worker_(kTurnSleep) {
  if (has_serial_) worker_.start([this] { _turn(); });  // else nothing can ever be opened
}

DLPC485::~DLPC485() {
  worker_.stop();
  ser.reset();  // releases the port
}

std::vector<std::pair<std::string, std::string>> DLPC485::list_ports_info(
    const serial::PortLister& lister, bool has_serial) {
  if (!has_serial) return {};
  return port_labels(lister());
}

void DLPC485::open(const std::string& port, long long baud, long long bytesize,
                   const std::string& parity, long long stopbits) {
  if (!has_serial_) {
    on_event(Status{Status::Kind::kNoSerial});
    return;
  }
  const std::lock_guard lock(_lock);
  _target = serial::Settings{port, baud, bytesize, upper_ascii(parity), stopbits};
}

void DLPC485::close() {
  const std::lock_guard lock(_lock);
  _target.reset();
}

std::size_t DLPC485::discard_queued() {
  const std::lock_guard lock(q_lock_);
  const std::size_t dropped = q.size();
  q.clear();
  return dropped;
}

std::size_t DLPC485::queued() const {
  const std::lock_guard lock(q_lock_);
  return q.size();
}

bool DLPC485::is_connected() const {
  return connected_.load();
}

std::uint64_t DLPC485::turns() const {
  return worker_.turns();
}

void DLPC485::send(const std::string& cmd) {
  if (!is_connected()) {
    on_event(Status{Status::Kind::kNotConnected});
    return;
  }
  auto frame = build_frame(cmd);
  if (const auto* error = std::get_if<std::string>(&frame)) {
    on_event(Status{Status::Kind::kInvalid, {}, *error});
    return;
  }
  {
    const std::lock_guard lock(q_lock_);
    if (q.size() < kMaxQueued) {
      q.push_back({cmd, std::move(std::get<std::vector<std::uint8_t>>(frame))});
      return;
    }
  }
  on_event(Status{Status::Kind::kQueueFull});
}

void DLPC485::_drop_port() {
  connected_.store(false);
  ser.reset();
  _open_key.reset();
  owed_.clear();  // a reply can only come over the port that was asked
}

void DLPC485::_check_replies() {
  const auto now = std::chrono::steady_clock::now();
  while (!owed_.empty() && now - owed_.front().written >= kReplyWait) {
    on_event(NoReply{owed_.front().cmd});
    owed_.pop_front();
  }
}

void DLPC485::_turn() {
  std::optional<serial::Settings> target;
  {
    const std::lock_guard lock(_lock);
    target = _target;
  }
  if (target != _open_key) {
    if (ser) {
      _drop_port();  // errors while closing are ignored: the port is simply released
      on_event(Status{Status::Kind::kDisconnected});
    }
    if (target) {
      try {
        ser = opener_(*target, kReadTimeout);
        parser = FrameParser();
        _open_key = target;
        connected_.store(true);
        // The framing the port was opened with, not the one asked for.
        on_event(Status{Status::Kind::kConnected, serial::as_opened(*target)});
      } catch (const std::exception& e) {
        ser.reset();
        {
          // No retry: the caller must ask again. Only clear what we tried, so
          // a newer request made meanwhile stands.
          const std::lock_guard lock(_lock);
          if (_target == target) _target.reset();
        }
        on_event(Status{Status::Kind::kOpenFailed, {}, e.what()});
      }
    }
  }
  if (!ser) return;

  try {
    std::optional<Queued> item;
    {
      const std::lock_guard lock(q_lock_);
      if (!q.empty()) {
        item = std::move(q.front());
        q.pop_front();
      }
    }
    if (item) {
      ser->write(item->frame);
      on_event(Sent{item->cmd, item->frame});
      if (!reply_may_be_late(item->cmd))
        owed_.push_back({item->cmd, std::chrono::steady_clock::now()});
    }
    std::uint8_t buffer[kReadChunk];
    const std::size_t got = ser->read(buffer);
    if (got > 0) {
      for (const Frame& f : parser.feed(std::span(buffer, got))) {
        if (!owed_.empty()) owed_.pop_front();
        on_event(Received{f});
      }
    }
    _check_replies();
  } catch (const std::exception&) {
    _drop_port();
    {
      const std::lock_guard lock(_lock);
      _target.reset();
    }
    on_event(Status{Status::Kind::kLost});
    // They stay queued and go out after the user reconnects; say so.
    if (const std::size_t waiting = queued()) on_event(LeftQueued{waiting});
  }
}

}  // namespace dlpc
