/*
 * Brings line ends to one form and writes the bytes over the file's old content, throwing on
 * failure.
 */
#include "support/text/text_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace support {

std::string with_line_ends(std::string_view text, LineEnds ends) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Dropping this \r first keeps an existing \r\n from becoming \r\r\n; a lone \r is kept.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // the \n follows
    if (c == '\n' && ends == LineEnds::kCrLf) out += '\r';
    out += c;
  }
  return out;
}

void write_file_bytes(const std::filesystem::path& path, std::string_view bytes) {
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then is still noticed below.
  if (out) out.close();
  if (!out) {
    const int error = errno;
    throw std::runtime_error(
        fmt::format("无法写入 {}: {}", path.string(), error ? std::strerror(error) : "写入失败"));
  }
}

void write_text_file(const std::filesystem::path& path, std::string_view text, LineEnds ends) {
  write_file_bytes(path, with_line_ends(text, ends));
}

}  // namespace support
