#include "vextrel/entry/run_dlpc.h"

#include <fmt/format.h>

#include <limits>

#include "support/text/text.h"
#include "vextrel/dlpc/frame_protocol.h"

namespace entry {

namespace {

using Clock = std::chrono::steady_clock;

void line(std::ostream& out, const std::string& text) {
  out << text << '\n';
  out.flush();  // scripts and people watch the lines as they come
}

}  // namespace

int run_dlpc(const std::string& port, long long baud, const std::vector<std::string>& cmds,
             const BatchIo& io) {
  if (!io.has_serial) {
    line(io.out,
         "错误: 未安装串口支持(libserialport), 请安装后重新编译: sudo apt-get install "
         "libserialport-dev");
    return 2;
  }
  // The light-engine board's framing, 8N1; short reads so the reply deadline
  // is kept closely.
  const serial::Settings settings{.port = port, .baud = baud};
  std::unique_ptr<serial::Port> ser;
  try {
    if (baud <= 0 || baud > std::numeric_limits<int>::max()) {
      throw serial::SerialError("invalid baud rate");
    }
    ser = io.opener(settings, std::chrono::milliseconds(100));
  } catch (const std::exception& e) {
    line(io.out, fmt::format("打开串口失败: {} @ {}: {}", port, baud, e.what()));
    return 1;
  }
  line(io.out, fmt::format("已连接 {} @ {} (RS485 半双工, 单发单收)", port, baud));

  // One parser for the whole batch: bytes left over from one command's wait
  // (a late reply) are read as the next command's reply.
  dlpc::FrameParser parser;
  int result = 0;
  try {
    for (const std::string& cmd : cmds) {
      auto built = dlpc::build_frame(cmd);
      if (const auto* error = std::get_if<std::string>(&built)) {
        line(io.out, fmt::format("→ {}   命令非法: {}", cmd, *error));
        result = 1;
        continue;
      }
      const auto& frame = std::get<std::vector<std::uint8_t>>(built);
      ser->write(frame);
      line(io.out, fmt::format("→ {}   [{}]", cmd, support::hex_bytes(frame)));

      std::optional<dlpc::Frame> reply;
      const auto deadline = Clock::now() + io.reply_deadline;
      std::uint8_t buffer[256];
      while (!reply && Clock::now() < deadline) {
        const std::size_t got = ser->read(buffer);
        if (got == 0) continue;
        auto frames = parser.feed(std::span(buffer, got));
        if (!frames.empty()) reply = std::move(frames.front());  // the rest of this feed is dropped
      }
      if (!reply) {
        line(io.out, "← (35s 超时无响应)");
        result = 1;
        continue;
      }
      line(io.out,
           fmt::format("← {}   [{}]", dlpc::describe(*reply), support::hex_bytes(reply->raw)));
      if (reply->type_code != dlpc::TYPE_OK) result = 1;
    }
  } catch (const std::exception& e) {
    // The port failed under us (converter unplugged): end at once.
    io.err << e.what() << '\n';
    io.err.flush();
    return 1;
  }
  return result;
}

}  // namespace entry
