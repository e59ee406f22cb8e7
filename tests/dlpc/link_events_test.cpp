// The link's events as people read them, and which of them mean trouble.
#include "vextrel/dlpc/link_events.h"

#include <gtest/gtest.h>

namespace {

using dlpc::Status;
using Kind = dlpc::Status::Kind;

// Each row gives an event, its exact text and two flags. The trouble flag is compared only for
// statuses, so its false in the log-line rows has no effect. The alert flag is compared for every
// row, which also requires that no status counts as an alert, not even a failed open.
TEST(LinkEvents, TextsAndTrouble) {
  const struct {
    dlpc::LinkEvent event;
    const char* text;
    bool trouble;  // statuses: shown in the failure colour
    bool alert;    // log lines in the failure colour
  } cases[] = {
      {Status{Kind::kConnected, {"/dev/ttyUSB0", 115200, 8, "N", 1}},
       "已连接 /dev/ttyUSB0 @ 115200 8N1", false, false},
      {Status{Kind::kDisconnected}, "已断开", false, false},
      {Status{Kind::kOpenFailed, {}, "COM9: 拒绝访问"}, "连接失败: COM9: 拒绝访问", true, false},
      {Status{Kind::kLost}, "串口丢失(设备拔出?), 请重新连接", true, false},
      {Status{Kind::kNotConnected}, "未连接串口, 命令被丢弃", true, false},
      {Status{Kind::kInvalid, {}, "空命令"}, "命令非法: 空命令", true, false},
      {Status{Kind::kQueueFull}, "命令队列已满", true, false},
      {dlpc::Sent{"M730S0", {0xD5, 0x01, 0x06, 0x4D, 0x37, 0x33, 0x30, 0x53, 0x30, 0x71}},
       "→ M730S0  [D5 01 06 4D 37 33 30 53 30 71]", false, false},
      {dlpc::Received{{0xF0, "", {0xB5, 0xF0, 0x02, 0x6F, 0x6B, 0xCC}}},
       "← ok  [B5 F0 02 6F 6B CC]", false, false},
      {dlpc::NoReply{"M999"}, "(无应答: M999)", false, true},
      {dlpc::LeftQueued{3}, "(串口丢失时有 3 条命令未发送, 重新连接后继续发送)", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dlpc::text_of(c.event), c.text);
    // get_if gives null for log lines, which skips the is_trouble() check for them.
    if (const auto* s = std::get_if<Status>(&c.event)) {
      EXPECT_EQ(s->is_trouble(), c.trouble) << c.text;
    }
    EXPECT_EQ(dlpc::is_alert(c.event), c.alert) << c.text;
  }
  // This status is checked outside the table because its text is compared with the NO_SERIAL_HINT
  // constant, so a reworded hint needs no change here.
  EXPECT_TRUE(Status{Kind::kNoSerial}.is_trouble());
  EXPECT_EQ(dlpc::text_of(Status{Kind::kNoSerial}), dlpc::NO_SERIAL_HINT);
}

}  // namespace
