#include "vextrel/dlpc/dlpc485.h"

#include <cctype>
#include <chrono>

#include "support/serial/port_list.h"
#include "vextrel/dlpc/board_commands.h"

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

// Written before a port is let go while the light may be on.
constexpr std::string_view LIGHT_OFF = preset_command("关光机");
static_assert(!LIGHT_OFF.empty());

}  // namespace

DLPC485::DLPC485(Callback on_event_cb, serial::PortOpener opener, bool has_serial, LinkTimes times)
    : on_event(std::move(on_event_cb)),
      opener_(std::move(opener)),
      has_serial_(has_serial),
      times_(times),
      pairing_({times.reply_wait, times.late_reply_settle}),
      worker_(kTurnSleep) {
  if (has_serial_) worker_.start([this] { _turn(); });  // else nothing can ever be opened
}

DLPC485::~DLPC485() {
  worker_.stop();
  // The window may close while the light is on: the light-off still goes out
  // before the port is released, here on the destroying thread.
  while (ser && _light_off_first())
    _exchange(false);
  ser.reset();  // releases the port
}

std::vector<std::pair<std::string, std::string>> DLPC485::list_ports_info(
    const serial::PortLister& lister, bool has_serial) {
  if (!has_serial) return {};
  // An injector simulator running beside it is no light-engine board.
  return serial::port_labels(serial::keep_simulators_of(lister(), serial::Simulator::kBoard));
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
  return q.size() + (light_off_ ? 1 : 0);
}

bool DLPC485::is_connected() const {
  return connected_.load();
}

std::uint64_t DLPC485::turns() const {
  return worker_.turns();
}

std::size_t DLPC485::_drop_queued_light_on() {
  return static_cast<std::size_t>(
      std::erase_if(q, [](const Queued& item) { return is_light_on(item.cmd); }));
}

std::optional<std::uint64_t> DLPC485::send(const std::string& cmd,
                                           std::optional<std::chrono::milliseconds> reply_wait) {
  bool letting_go = false;
  {
    const std::lock_guard lock(_lock);
    letting_go = !_target;
  }
  // While the port is being let go only a light-off still goes: anything
  // else would wait in the queue for whichever board is connected next.
  if (!is_connected() || (letting_go && !is_light_off(cmd))) {
    on_event(Status{Status::Kind::kNotConnected});
    return std::nullopt;
  }
  auto built = build_frame(cmd);
  if (const auto* error = std::get_if<std::string>(&built)) {
    on_event(Status{Status::Kind::kInvalid, {}, *error});
    return std::nullopt;
  }
  auto frame = std::move(std::get<std::vector<std::uint8_t>>(built));
  if (is_light_off(cmd)) {
    std::size_t dropped = 0;
    std::uint64_t id = 0;
    {
      const std::lock_guard lock(q_lock_);
      dropped = _drop_queued_light_on();
      // One light-off waiting is as good as two.
      if (!light_off_) light_off_ = Queued{cmd, std::move(frame), next_id_++, reply_wait};
      id = light_off_->id;
    }
    if (dropped) on_event(DroppedLightOn{DroppedLightOn::Why::kBehindLightOff, dropped});
    return id;
  }
  {
    const std::lock_guard lock(q_lock_);
    if (q.size() < kMaxQueued) {
      const std::uint64_t id = next_id_++;
      q.push_back({cmd, std::move(frame), id, reply_wait});
      return id;
    }
  }
  on_event(Status{Status::Kind::kQueueFull});
  return std::nullopt;
}

void DLPC485::_drop_port() {
  connected_.store(false);
  ser.reset();
  _open_key.reset();
  pairing_.clear();  // a reply can only come over the port that was asked
  closing_.reset();
}

void DLPC485::_lost() {
  _drop_port();
  {
    const std::lock_guard lock(_lock);
    _target.reset();
  }
  on_event(Status{Status::Kind::kLost});
  std::size_t dropped = 0;
  {
    const std::lock_guard lock(q_lock_);
    dropped = _drop_queued_light_on();
  }
  if (dropped) on_event(DroppedLightOn{DroppedLightOn::Why::kPortLost, dropped});
  // The rest stay queued and go out after the user reconnects; say so.
  if (const std::size_t waiting = queued()) on_event(LeftQueued{waiting});
}

bool DLPC485::_light_off_first() {
  const auto now = std::chrono::steady_clock::now();
  if (closing_) {
    if (!closing_->settled && now < closing_->deadline) return true;
    closing_.reset();
    return false;
  }
  const bool may_be_on = light_.may_be_on(now);
  std::uint64_t id = 0;
  {
    const std::lock_guard lock(q_lock_);
    if (!may_be_on && !light_off_) return false;
    if (!light_off_) {
      // A constant command: it always frames.
      auto frame = std::get<std::vector<std::uint8_t>>(build_frame(LIGHT_OFF));
      light_off_ = Queued{std::string(LIGHT_OFF), std::move(frame), next_id_++};
    }
    id = light_off_->id;
  }
  if (may_be_on) on_event(LightOffBeforeClose{});
  closing_ = Closing{id, now + times_.light_off_before_close_wait};
  return true;
}

void DLPC485::_exchange(bool ordinary) {
  try {
    const auto now = std::chrono::steady_clock::now();
    std::optional<Queued> item;
    {
      const std::lock_guard lock(q_lock_);
      if (light_off_) {
        item = std::move(light_off_);
        light_off_.reset();
      } else if (ordinary && !q.empty() && pairing_.line_free(now)) {
        item = std::move(q.front());
        q.pop_front();
      }
    }
    if (item) {
      ser->write(item->frame);
      const CommandRef written{item->id, item->cmd};
      light_.wrote(written, now);
      on_event(Sent{item->cmd, item->frame, item->id});
      if (is_exposure_end_query(item->cmd)) {
        // Due when the exposure ends; reported missing only if one runs.
        const auto end = light_.exposure_end(now);
        pairing_.wrote_deferred(written, end.value_or(now), end.has_value());
      } else {
        pairing_.wrote(written, now, item->reply_wait);
        if (is_light_off(item->cmd)) pairing_.light_off_written(now);
      }
    }
    std::uint8_t buffer[kReadChunk];
    const std::size_t got = ser->read(buffer);
    if (got > 0) {
      for (Frame& f : parser.feed(std::span(buffer, got))) {
        std::optional<CommandRef> answers = pairing_.answer(f, std::chrono::steady_clock::now());
        if (answers) {
          light_.answered(*answers, f);
          if (closing_ && answers->id == closing_->id) closing_->settled = true;
        }
        on_event(Received{std::move(f), std::move(answers)});
      }
    }
    for (CommandRef& given_up : pairing_.overdue(std::chrono::steady_clock::now())) {
      if (closing_ && given_up.id == closing_->id) closing_->settled = true;
      on_event(NoReply{std::move(given_up.cmd), given_up.id});
    }
  } catch (const std::exception&) {
    _lost();
  }
}

void DLPC485::_turn() {
  std::optional<serial::Settings> target;
  {
    const std::lock_guard lock(_lock);
    target = _target;
  }
  if (ser && target == _open_key) closing_.reset();  // asked back before it went
  if (ser && target != _open_key) {
    if (_light_off_first()) {
      _exchange(false);
      return;
    }
    _drop_port();  // errors while closing are ignored: the port is simply released
    on_event(Status{Status::Kind::kDisconnected});
  }
  if (!ser && target) {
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
  if (ser) _exchange(true);
}

}  // namespace dlpc
