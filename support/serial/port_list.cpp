#include "support/serial/port_list.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "support/text/text.h"

namespace serial {

namespace {

std::string upper_ascii(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The description without a trailing "(COMn)" and the blanks around it:
// Windows repeats the port's name there.
std::string without_com_suffix(const std::string& description) {
  std::string d(support::trim_blanks(description));
  if (d.empty() || d.back() != ')') return d;
  const std::size_t open = d.rfind('(');
  if (open == std::string::npos) return d;
  const std::string inner = upper_ascii(d.substr(open + 1, d.size() - open - 2));
  if (inner.size() < 4 || !inner.starts_with("COM")) return d;
  if (!std::all_of(inner.begin() + 3, inner.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return d;
  }
  return std::string(support::trim_blanks(std::string_view(d).substr(0, open)));
}

}  // namespace

std::vector<PortInfo> keep_simulators_of(std::vector<PortInfo> ports, Simulator kept) {
  std::erase_if(ports, [kept](const PortInfo& p) {
    const auto plays = simulator_of(p.device);
    return plays && *plays != kept;
  });
  return ports;
}

std::vector<std::pair<std::string, std::string>> port_labels(const std::vector<PortInfo>& ports) {
  std::vector<std::string> labels;
  std::vector<std::string> tails;
  for (const PortInfo& p : ports) {
    std::string description = without_com_suffix(p.description);
    // A description that only repeats the name says nothing: Windows' "COM5"
    // on COM5, libserialport's "ttyS0" on /dev/ttyS0.
    const std::string file_name = p.device.substr(p.device.find_last_of('/') + 1);
    if (upper_ascii(description) == upper_ascii(p.device) ||
        (!file_name.empty() && upper_ascii(description) == upper_ascii(file_name))) {
      description.clear();
    }
    // Only the end is trimmed: a device name keeps its own leading blanks.
    std::string label = p.device + "  " + description;
    label.erase(label.find_last_not_of(" \t\n\v\f\r") + 1);
    labels.push_back(std::move(label));
    tails.push_back(!p.location.empty() ? p.location : p.serial_number);
  }
  std::map<std::string, int> count;
  for (const std::string& l : labels)
    ++count[l];
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    std::string label = labels[i];
    if (count[labels[i]] > 1 && !tails[i].empty()) label += "  [" + tails[i] + "]";
    out.emplace_back(ports[i].device, std::move(label));
  }
  return out;
}

}  // namespace serial
