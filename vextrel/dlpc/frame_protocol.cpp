#include "vextrel/dlpc/frame_protocol.h"

#include <fmt/format.h>

#include <algorithm>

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

const std::array<std::string_view, 6> DLPC_ERR_NAMES = {"DLPC 成功",     "DLPC 通用错误",
                                                        "DLPC 通信超时", "I2C NACK(器件无应答)",
                                                        "DLPC 参数无效", "DLPC 忙"};

namespace {

constexpr std::size_t kMaxCommand = FRAME_MAX - 4;

bool is_ascii_space(unsigned char c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
}

// Length of the UTF-8 white space character at the start (or end) of text, 0
// when there is none. Covers U+0085, U+00A0, U+1680, U+2000-200A, U+2028,
// U+2029, U+202F, U+205F and U+3000, the characters Python's strip() removes.
std::size_t space_at_front(std::string_view t) {
  if (t.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
  if (is_ascii_space(b(0))) return 1;
  if (t.size() >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (t.size() >= 3) {
    const unsigned cp = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    if ((b(0) & 0xF0) == 0xE0 && (cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
                                  cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000)) {
      return 3;
    }
  }
  return 0;
}

std::size_t space_at_back(std::string_view t) {
  for (std::size_t len = 1; len <= 3 && len <= t.size(); ++len) {
    const std::string_view tail = t.substr(t.size() - len);
    if (space_at_front(tail) == len) return len;
  }
  return 0;
}

std::string decode_payload(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) {
    if (b < 0x80) {
      text.push_back(static_cast<char>(b));
    } else {
      text += "\xEF\xBF\xBD";  // U+FFFD
    }
  }
  // Only ASCII white space can surround the payload (anything else is U+FFFD).
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && is_ascii_space(static_cast<unsigned char>(text[start])))
    ++start;
  while (end > start && is_ascii_space(static_cast<unsigned char>(text[end - 1])))
    --end;
  return text.substr(start, end - start);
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
    if (digits_end == i) continue;
    while (i + 1 < digits_end && payload[i] == '0')
      ++i;  // "err:05" is 5
    const std::string_view digits = payload.substr(i, digits_end - i);
    if (digits.size() == 1 && digits[0] - '0' < static_cast<int>(DLPC_ERR_NAMES.size())) {
      return DLPC_ERR_NAMES[static_cast<std::size_t>(digits[0] - '0')];
    }
    return std::string_view("未知错误码");
  }
  return std::nullopt;
}

}  // namespace

std::string_view strip_text(std::string_view text) {
  while (const std::size_t n = space_at_front(text))
    text.remove_prefix(n);
  while (const std::size_t n = space_at_back(text))
    text.remove_suffix(n);
  return text;
}

std::uint8_t sum_crc(std::span<const std::uint8_t> bytes) {
  unsigned sum = 0;
  for (const std::uint8_t b : bytes)
    sum += b;
  return static_cast<std::uint8_t>(sum & 0xFFU);
}

FrameOrError build_frame(std::string_view cmd) {
  const std::string_view text = strip_text(cmd);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      return fmt::format("含非 ASCII 字符(第 {} 字节)", i + 1);
    }
  }
  if (text.empty()) return std::string("空命令");
  if (text.size() > kMaxCommand) return std::string("命令过长(>28 字节, 帧上限 32)");
  std::vector<std::uint8_t> frame = {HEADER_TX, BOARD_TYPE, static_cast<std::uint8_t>(text.size())};
  frame.insert(frame.end(), text.begin(), text.end());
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
    if (len < FRAME_MIN - 4 || len > FRAME_MAX - 4) {
      ++pos;  // not a header after all
      continue;
    }
    if (have < len + 4) break;
    const std::span<const std::uint8_t> candidate(buf_.data() + pos, len + 4);
    if (candidate.back() == sum_crc(candidate.subspan(1, len + 2))) {
      Frame f;
      f.type_code = candidate[1];
      f.payload = decode_payload(candidate.subspan(3, len));
      f.raw.assign(candidate.begin(), candidate.end());
      frames.push_back(std::move(f));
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
  if (const auto name = dlpc_error(frame.payload)) text += fmt::format("（{}）", *name);
  return text;
}

}  // namespace dlpc
