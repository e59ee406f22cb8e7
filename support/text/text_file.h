// Saving text a program shows (a log, a hex dump) to a file the user chose:
// UTF-8, with the line ends of the platform the file is read on (CR LF on
// Windows, where Notepad and the firmware team's tools expect them).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace support {

enum class LineEnds { kLf, kCrLf };

// The line ends of this build's platform.
#ifdef _WIN32
inline constexpr LineEnds kNativeLineEnds = LineEnds::kCrLf;
#else
inline constexpr LineEnds kNativeLineEnds = LineEnds::kLf;
#endif

// `text` with every "\n" (and any "\r\n" already there) as `ends`.
std::string with_line_ends(std::string_view text, LineEnds ends);

// Writes `bytes` to `path` as they are, replacing the file; throws
// std::runtime_error naming the file and the system's reason when it cannot.
void write_file_bytes(const std::filesystem::path& path, std::string_view bytes);

// Writes `text` to `path` (replacing the file) with `ends`; throws
// std::runtime_error naming the file and the system's reason when it cannot.
void write_text_file(const std::filesystem::path& path, std::string_view text,
                     LineEnds ends = kNativeLineEnds);

}  // namespace support
