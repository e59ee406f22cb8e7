/*
 * Turns command text into checksummed frames for the board and cuts the board's replies back out
 * of a raw byte stream, then words them for the log. Sending and receiving share only the additive
 * checksum and the size limits. Received bytes collect in the parser's buffer until a header, a
 * plausible length and a matching checksum line up; the resulting Frame can then be passed to
 * describe. Refused commands come back as text in the variant rather than as exceptions.
 */
#include "vextrel/dlpc/frame_protocol.h"

#include <fmt/format.h>

#include <algorithm>

#include "support/text/text.h"

namespace dlpc {

const std::array<std::pair<std::uint8_t, std::string_view>, 11> TYPE_NAMES = {{
    {0xF0, "成功"},
    {0xF1, "CRC 校验错"},
    {0xF2, "包头错"},
    {0xF3, "板类型错"},
    {0xF4, "格式/缺参数"},
    {0xFA, "开光机通信失败"},
    {0xFB, "关光机通信失败"},
    {0xFC, "读回复核通信失败"},
    {0xFD, "参数越界/读回复核不一致"},
    {0xFE, "未知命令"},
    {0xFF, "通用错误(含 DLPC 就绪门禁拒绝)"},
}};

// Indexed by the error number itself, so the order matters: "err:5" reads the sixth entry.
const std::array<std::string_view, 6> DLPC_ERR_NAMES = {"DLPC 成功",     "DLPC 通用错误",
                                                        "DLPC 通信超时", "I2C NACK(器件无应答)",
                                                        "DLPC 参数无效", "DLPC 忙"};

namespace {

// Header, board type, length and checksum take four bytes, which leaves 28 of 32 for the command.
constexpr std::size_t kMaxCommand = FRAME_MAX - 4;

std::string decode_payload(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) {
    if (b < 0x80) {
      text.push_back(static_cast<char>(b));
    } else {
      // Each high byte becomes its own replacement character, so the text stays valid UTF-8
      // whatever arrives.
      text += "\xEF\xBF\xBD";  // U+FFFD
    }
  }
  // Only ASCII white space can surround the payload (anything else is U+FFFD).
  return std::string(support::trim_ascii_space(text));
}

// The DLPC error named by the first "err:" followed by digits, if any.
std::optional<std::string_view> dlpc_error(std::string_view payload) {
  for (std::size_t at = payload.find("err:"); at != std::string_view::npos;
       at = payload.find("err:", at + 1)) {
    std::size_t i = at + 4;
    std::size_t digits_end = i;
    while (digits_end < payload.size() && payload[digits_end] >= '0' &&
           payload[digits_end] <= '9') {
      ++digits_end;
    }
    // An "err:" without a number is passed over, and a later one may still match.
    if (digits_end == i) continue;
    // Stops before the last digit, so "err:00" still reads as 0.
    while (i + 1 < digits_end && payload[i] == '0')
      ++i;  // "err:05" is 5
    const std::string_view digits = payload.substr(i, digits_end - i);
    // Testing for a single digit first avoids converting a number of arbitrary length, which could
    // overflow.
    if (digits.size() == 1 && digits[0] - '0' < static_cast<int>(DLPC_ERR_NAMES.size())) {
      return DLPC_ERR_NAMES[static_cast<std::size_t>(digits[0] - '0')];
    }
    return std::string_view("未知错误码");
  }
  return std::nullopt;
}

}  // namespace

std::uint8_t sum_crc(std::span<const std::uint8_t> bytes) {
  unsigned sum = 0;
  for (const std::uint8_t b : bytes)
    sum += b;
  return static_cast<std::uint8_t>(sum & 0xFFU);
}

FrameOrError build_frame(std::string_view cmd) {
  const std::string_view text = support::trim_space(cmd);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      // The position is a 1-based byte offset in the trimmed text.
      return fmt::format("含非 ASCII 字符(第 {} 字节)", i + 1);
    }
  }
  if (text.empty()) return std::string("空命令");
  if (text.size() > kMaxCommand) return std::string("命令过长(>28 字节, 帧上限 32)");
  std::vector<std::uint8_t> frame = {HEADER_TX, BOARD_TYPE, static_cast<std::uint8_t>(text.size())};
  frame.insert(frame.end(), text.begin(), text.end());
  // Summed before the checksum is appended and without the header: "M1" gives 01+02+4D+31 = 81
  // hex.
  frame.push_back(sum_crc(std::span(frame).subspan(1)));
  return frame;
}

std::vector<Frame> FrameParser::feed(std::span<const std::uint8_t> data) {
  std::vector<Frame> frames;
  // Only bytes from the last possible header on can matter; a flood of bytes
  // without a frame never grows the buffer past what one frame needs.
  buf_.insert(buf_.end(), data.begin(), data.end());
  std::size_t pos = 0;
  for (;;) {
    const auto header =
        std::find(buf_.begin() + static_cast<std::ptrdiff_t>(pos), buf_.end(), HEADER_RX);
    if (header == buf_.end()) {
      buf_.clear();
      return frames;
    }
    pos = static_cast<std::size_t>(header - buf_.begin());
    const std::size_t have = buf_.size() - pos;
    if (have < 3) break;
    const std::size_t len = buf_[pos + 2];
    // Rejecting lengths outside 2..28 here also bounds how long a false header can wait for more
    // bytes.
    if (len < FRAME_MIN - 4 || len > FRAME_MAX - 4) {
      ++pos;  // not a header after all
      continue;
    }
    // The frame is incomplete; its bytes stay buffered from the header on for the next call.
    if (have < len + 4) break;
    const std::span<const std::uint8_t> candidate(buf_.data() + pos, len + 4);
    if (candidate.back() == sum_crc(candidate.subspan(1, len + 2))) {
      Frame f;
      f.type_code = candidate[1];
      f.payload = decode_payload(candidate.subspan(3, len));
      f.raw.assign(candidate.begin(), candidate.end());
      frames.push_back(std::move(f));
      // Skips the whole frame, so a B5 byte inside it is not tried as a header.
      pos += len + 4;
    } else {
      ++pos;
    }
  }
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(pos));
  return frames;
}

std::string describe(const Frame& frame) {
  std::string text;
  if (frame.type_code == TYPE_OK) {
    text = frame.payload.empty() ? std::string("ok") : frame.payload;
  } else {
    const auto it = std::find_if(TYPE_NAMES.begin(), TYPE_NAMES.end(),
                                 [&](const auto& e) { return e.first == frame.type_code; });
    text = it != TYPE_NAMES.end() ? std::string(it->second)
                                  : fmt::format("TYPE=0x{:02X}", frame.type_code);
    if (!frame.payload.empty()) text += "  " + frame.payload;
  }
  // Checked for every reply type, success included.
  if (const auto name = dlpc_error(frame.payload)) text += fmt::format("（{}）", *name);
  return text;
}

}  // namespace dlpc
