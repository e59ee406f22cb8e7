#include "tools/board_sim/light_engine_model.h"

#include <fmt/format.h>

#include <charconv>

namespace board_sim {

namespace {

constexpr std::uint8_t kOk = 0xF0;
constexpr std::uint8_t kFormat = 0xF4;
constexpr std::uint8_t kOutOfRange = 0xFD;
constexpr std::uint8_t kUnknown = 0xFE;
constexpr std::uint8_t kGeneral = 0xFF;

// The decimal number after `prefix` up to `stop` (or the end), if that is
// what the command holds.
std::optional<long> number_after(const std::string& cmd, const std::string& prefix,
                                 std::size_t stop = std::string::npos) {
  // The number must fill the whole range: "M731S12x" gives nothing, as does a bare "M731S". A
  // minus sign is accepted, so callers check the range themselves.
  if (!cmd.starts_with(prefix)) return std::nullopt;
  const std::size_t end = stop == std::string::npos ? cmd.size() : stop;
  if (end <= prefix.size()) return std::nullopt;
  long value = 0;
  const char* first = cmd.data() + prefix.size();
  const auto [ptr, ec] = std::from_chars(first, cmd.data() + end, value);
  if (ec != std::errc() || ptr != cmd.data() + end) return std::nullopt;
  return value;
}

}  // namespace

LightEngineModel::LightEngineModel(ModelOptions options, Clock::time_point now)
    : options_(std::move(options)), ready_at_(now + options_.startup_delay) {}

std::vector<Reply> LightEngineModel::command(const std::string& cmd, Clock::time_point now) {
  if (const auto it = options_.script.find(cmd); it != options_.script.end()) {
    if (it->second.silent) return {};
    return {it->second};
  }

  const bool gated = cmd.starts_with("M730") || cmd.starts_with("M731") || cmd.starts_with("M732");
  if (gated && starting(now)) return {{kGeneral, "err:5"}};  // DLPC still starting: busy

  if (cmd == "M1" || cmd == "M7S0" || cmd == "M7S1") {
    if (cmd != "M1") tec_auto_ = cmd == "M7S0";
    return {{kOk, "ok"}};
  }
  if (cmd == "M730S0") {
    light_on_ = true;
    return {{kOk, "ok"}};
  }
  if (cmd == "M730S1") {
    light_on_ = false;
    exposure_end_.reset();  // stops a running exposure; a pending M737 is answered
    if (end_query_pending_) {
      end_query_pending_ = false;
      return {{kOk, "ok"}, {kOk, "ok"}};
    }
    return {{kOk, "ok"}};
  }
  if (cmd.starts_with("M730S0T")) {
    const auto ms = number_after(cmd, "M730S0T");
    if (!ms || *ms < 0) return {{kFormat, "err:fmt"}};
    light_on_ = true;
    exposure_end_ = now + std::chrono::milliseconds(*ms);
    return {{kOk, "ok"}};
  }
  if (cmd == "M737") {
    if (exposure_end_) {
      end_query_pending_ = true;  // answered when the exposure ends
      return {};
    }
    return {{kOk, "ok"}};
  }
  if (cmd.starts_with("M731")) {
    const auto v = number_after(cmd, "M731S");
    if (!v) return {{kFormat, "err:fmt"}};
    if (*v < 54 || *v > 800) return {{kOutOfRange, "err:OL"}};
    led_ = static_cast<int>(*v);
    return {{kOk, "ok"}};
  }
  if (cmd == "M732") {
    // Raw ADC readings that follow the LED setting, as the board's do.
    return {{kOk, fmt::format("okR{}G{}B{}", led_ * 41, led_ * 39, led_ * 40)}};
  }
  if (cmd == "M201") return {{kOk, fmt::format("okTL:{}", options_.dmd_temp)}};
  if (cmd == "M202") return {{kOk, fmt::format("okTL:{}", options_.lamp_temp)}};
  if (cmd == "M999") return {{kOk, "okv20.0.0.1"}};
  if (cmd == "M888") {
    // Restart: everything back to power-up, the DLPC starting again.
    light_on_ = false;
    exposure_end_.reset();
    end_query_pending_ = false;
    led_ = 100;
    ready_at_ = now + std::chrono::milliseconds(100) + options_.startup_delay;
    return {{kOk, "ok"}};
  }
  if (cmd.starts_with("M8S")) {
    const auto v = number_after(cmd, "M8S");
    if (!v) return {{kFormat, "err:fmt"}};
    if (*v < 200 || *v > 350) return {{kOutOfRange, "err:OL"}};
    dew_point_ = static_cast<int>(*v);
    return {{kOk, "ok"}};
  }
  if (cmd == "M301") return {{kOk, "okPD3.0"}};
  if (cmd == "M302") return {{kOk, "ok20V3.25A"}};
  return {{kUnknown, "err:cmd"}};
}

std::vector<Reply> LightEngineModel::tick(Clock::time_point now) {
  std::vector<Reply> due;
  // The comparison includes the end time itself, so a caller waking exactly at next_event() clears
  // it and is not woken for it again.
  if (exposure_end_ && now >= *exposure_end_) {
    exposure_end_.reset();
    light_on_ = false;
    if (end_query_pending_) {
      end_query_pending_ = false;
      due.push_back({kOk, "ok"});
    }
  }
  return due;
}

std::optional<Clock::time_point> LightEngineModel::next_event() const {
  return exposure_end_;
}

}  // namespace board_sim
