// The real-monitor EDID corpus and its reference facts (reference.tsv: one row
// per file, a header row naming the columns), for the corpus tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace edid_test {

inline const std::filesystem::path kCorpus = VEXTREL_EDID_CORPUS;

// One reference row: column name -> cell; a short row reads as empty cells.
using ReferenceRow = std::map<std::string, std::string>;

// Cells between `sep`; a trailing separator ends with an empty cell.
inline std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep))
    parts.push_back(part);
  if (!s.empty() && s.back() == sep) parts.emplace_back();
  return parts;
}

inline std::vector<ReferenceRow> read_reference() {
  std::ifstream in(kCorpus / "reference.tsv");
  std::string line;
  std::getline(in, line);
  const auto header = split(line, '\t');
  std::vector<ReferenceRow> rows;
  while (std::getline(in, line)) {
    const auto cells = split(line, '\t');
    ReferenceRow row;
    for (std::size_t i = 0; i < header.size(); ++i)
      row[header[i]] = i < cells.size() ? cells[i] : "";
    rows.push_back(std::move(row));
  }
  return rows;
}

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace edid_test
