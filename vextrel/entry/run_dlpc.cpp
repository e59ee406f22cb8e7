#include "vextrel/entry/run_dlpc.h"

#include <fmt/format.h>

#include <limits>

#include "support/text/text.h"
#include "vextrel/dlpc/frame_protocol.h"
#include "vextrel/dlpc/reply_pairing.h"
#include "vextrel/dlpc/step_run.h"

namespace entry {

namespace {

using Clock = std::chrono::steady_clock;
// The most read from the line before a command before the rest is dropped.
constexpr std::size_t kDrainLimit = 4096;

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

  // One command at a time, each passed by a success reply; a failed one
  // never stops the batch.
  std::vector<dlpc::Step> steps;
  for (const std::string& cmd : cmds) {
    steps.push_back({cmd, [](const dlpc::Frame& f) { return f.type_code == dlpc::TYPE_OK; },
                     io.reply_deadline});
  }
  dlpc::StepRun run(std::move(steps), dlpc::StepRun::OnFailure::kGoOn);
  // The dashboard link's pairing, one command at a time: a reply that comes
  // after its command was given up is never shown as the next command's. Any
  // reply answers the command waiting: a success reply passes whatever it
  // says.
  dlpc::ReplyPairing pairing({io.reply_deadline, io.late_reply_settle, /*by_form=*/false});
  dlpc::FrameParser parser;
  std::uint64_t next_id = 1;
  std::uint8_t buffer[256];
  // Reads once; each frame that came, with the command it answers.
  const auto read_frames =
      [&](std::vector<std::pair<dlpc::Frame, std::optional<dlpc::CommandRef>>>& frames) {
        const std::size_t got = ser->read(buffer);
        if (got == 0) return;
        for (dlpc::Frame& f : parser.feed(std::span(buffer, got))) {
          auto answers = pairing.answer(f, Clock::now());
          frames.emplace_back(std::move(f), std::move(answers));
        }
      };
  const auto discarded = [&](const dlpc::Frame& f) {
    line(io.out, fmt::format("(已丢弃迟到或无关的应答: {}   [{}])", dlpc::describe(f),
                             support::hex_bytes(f.raw)));
  };
  try {
    while (const dlpc::Step* step = run.due()) {
      const std::string cmd = step->command;
      auto built = dlpc::build_frame(cmd);
      if (const auto* error = std::get_if<std::string>(&built)) {
        line(io.out, fmt::format("→ {}   命令非法: {}", cmd, *error));
        (void)run.refused();
        continue;
      }
      // Whatever waits unread now answers nothing this batch is about to ask:
      // it is read, shown as discarded, and the parser starts afresh. A line
      // that never falls quiet is cut off after a few kilobytes.
      std::size_t drained = 0;
      for (std::size_t got; drained < kDrainLimit && (got = ser->read_waiting(buffer)) > 0;) {
        drained += got;
        for (const dlpc::Frame& f : parser.feed(std::span(buffer, got)))
          discarded(f);
      }
      if (drained >= kDrainLimit) ser->discard_input();
      parser = dlpc::FrameParser();
      const auto& frame = std::get<std::vector<std::uint8_t>>(built);
      ser->write(frame);
      line(io.out, fmt::format("→ {}   [{}]", cmd, support::hex_bytes(frame)));
      const std::uint64_t id = next_id++;
      const auto sent_at = Clock::now();
      run.sent(id, sent_at);
      pairing.wrote({id, cmd}, sent_at);

      std::optional<dlpc::StepResult> result;
      while (!result) {
        std::vector<std::pair<dlpc::Frame, std::optional<dlpc::CommandRef>>> frames;
        read_frames(frames);
        for (auto& [f, answers] : frames) {
          if (!result && answers) {
            result = run.reply(answers->id, f);
            line(io.out, fmt::format("← {}   [{}]", dlpc::describe(f), support::hex_bytes(f.raw)));
          } else {
            discarded(f);
          }
        }
        // The pairing gives the command up as its step times out: both
        // count the same wait from the same moment.
        const auto now = Clock::now();
        for (const dlpc::CommandRef& given_up : pairing.overdue(now)) {
          if (!result) result = run.gave_up(given_up.id);
        }
        if (!result) result = run.tick(now);
      }
      if (result->verdict != dlpc::Verdict::kNoReply) continue;
      line(io.out, "← (35s 超时无响应)");
      // Its reply may still come: the line settles before the next command
      // (after the last one, nothing is left to mistake it for).
      if (!run.due()) break;
      while (!pairing.line_free(Clock::now())) {
        std::vector<std::pair<dlpc::Frame, std::optional<dlpc::CommandRef>>> frames;
        read_frames(frames);
        for (const auto& [f, answers] : frames)
          discarded(f);
      }
    }
  } catch (const std::exception& e) {
    // The port failed under us (converter unplugged): end at once.
    io.err << e.what() << '\n';
    io.err.flush();
    return 1;
  }
  return run.passed() ? 0 : 1;
}

}  // namespace entry
