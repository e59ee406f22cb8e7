/*
 * Turns link events into the text a person reads and picks out those that count as alerts. A
 * LinkEvent is dispatched on the alternative it holds, and a Status inside one goes on to the
 * Status overload, so both routes give the same wording. No state is kept between calls.
 */
#include "vextrel/dlpc/link_events.h"

#include <fmt/format.h>

#include "support/text/text.h"

namespace dlpc {

const char* const NO_SERIAL_HINT =
    "未安装 串口支持(libserialport), 请安装后重新编译: sudo apt-get install libserialport-dev";

std::string text_of(const Status& s) {
  using Kind = Status::Kind;
  switch (s.kind) {
    case Kind::kConnected:
      return fmt::format("已连接 {} @ {} {}{}{}", s.opened.port, s.opened.baud, s.opened.bytesize,
                         s.opened.parity, s.opened.stopbits);
    case Kind::kDisconnected:
      return "已断开";
    case Kind::kOpenFailed:
      return "连接失败: " + s.reason;
    case Kind::kLost:
      return "串口丢失(设备拔出?), 请重新连接";
    case Kind::kNotConnected:
      return "未连接串口, 命令被丢弃";
    case Kind::kInvalid:
      return "命令非法: " + s.reason;
    case Kind::kQueueFull:
      return "命令队列已满";
    case Kind::kNoSerial:
      return NO_SERIAL_HINT;
  }
  // Reached only by a value outside the enumerators; without a default label, compilers can warn
  // when a new kind has no text.
  return {};
}

std::string text_of(const LinkEvent& event) {
  // std::visit needs an overload for every alternative, so an event type added without one fails
  // to compile.
  struct Render {
    std::string operator()(const Sent& e) const {
      return fmt::format("→ {}  [{}]", e.cmd, support::hex_bytes(e.frame));
    }
    std::string operator()(const Received& e) const {
      return fmt::format("← {}  [{}]", describe(e.frame), support::hex_bytes(e.frame.raw));
    }
    std::string operator()(const Status& e) const { return text_of(e); }
    std::string operator()(const NoReply& e) const { return fmt::format("(无应答: {})", e.cmd); }
    // The link counts a waiting light-off too: two ordinary commands and one light-off read as 3.
    std::string operator()(const LeftQueued& e) const {
      return fmt::format("(串口丢失时有 {} 条命令未发送, 重新连接后继续发送)", e.count);
    }
    // Any reason other than kBehindLightOff reads as a lost port, including one added later.
    std::string operator()(const DroppedLightOn& e) const {
      return e.why == DroppedLightOn::Why::kBehindLightOff
                 ? fmt::format("已丢弃 {} 条排在关光机之前的开光命令", e.count)
                 : fmt::format("已丢弃 {} 条开光命令(串口丢失, 重新连接的可能是另一块板)", e.count);
    }
    std::string operator()(const LightOffBeforeClose&) const {
      return "(光机可能仍亮着: 断开前先关光机)";
    }
  };
  return std::visit(Render{}, event);
}

// False for every Status, even kLost: its colour is decided by is_trouble().
bool is_alert(const LinkEvent& event) {
  return std::holds_alternative<NoReply>(event) || std::holds_alternative<LeftQueued>(event) ||
         std::holds_alternative<DroppedLightOn>(event) ||
         std::holds_alternative<LightOffBeforeClose>(event);
}

}  // namespace dlpc
