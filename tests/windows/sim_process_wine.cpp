// The board simulator for the Windows test programs under Wine. board-sim is
// a Linux program (it serves a pseudo-terminal), so a Windows program cannot
// start it; the runner (tests/windows/run_under_wine.sh) starts and stops it
// on our behalf. We ask through files in a folder both sides see: the runner
// names it in VEXTREL_SIM_BROKER as a Unix path, which Wine shows under Z:.
//
// A request is written under a temporary name and renamed into place, so the
// runner never reads half of one; the answer arrives the same way:
//   req-<process>-<n>:  start \n COMn \n <stderr file, Unix path> \n <program> \n <arg>...
//                       stop \n <simulator's process id>
//   ans-<process>-<n>:  ok \n <process id> \n <terminal>   or   fail \n <reason>
// `link` is the COM port the runner maps to the simulator's link (COM5 to
// COM8: the port's Unix path is the link board-sim makes), so the tests open
// the simulator by that name. Windows paths among the arguments (a script
// file) and the standard-error file are handed over as the Unix paths Wine
// maps them to.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/board_sim/sim_process.h"

namespace board_sim {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starting includes waiting for board-sim to print its terminal (the runner
// gives it 5 s), so the wait for an answer is longer than that.
constexpr auto kAnswerDeadline = 15s;

fs::path broker_folder() {
  const char* unix_path = std::getenv("VEXTREL_SIM_BROKER");
  if (unix_path == nullptr || *unix_path == '\0') return {};
  std::string dos = std::string("Z:") + unix_path;
  for (char& c : dos)
    if (c == '/') c = '\\';
  return fs::path(dos);
}

// The Unix path Wine maps a Windows path to, through Wine's own kernel32
// export; anything else is passed on as it is.
std::string to_unix(const std::string& path) {
  const bool dos_absolute =
      path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  if (!dos_absolute) return path;
  using ToUnix = char*(__cdecl*)(LPCWSTR);
  static const auto convert = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return path;
  char* unix_path = convert(fs::path(path).wstring().c_str());
  if (unix_path == nullptr) return path;
  std::string out = unix_path;
  HeapFree(GetProcessHeap(), 0, unix_path);
  return out;
}

// Sends one request and waits for its answer's lines; empty when the runner
// did not answer in time or there is no runner.
std::vector<std::string> ask(const std::vector<std::string>& request) {
  static int counter = 0;
  const fs::path folder = broker_folder();
  if (folder.empty()) {
    std::fprintf(stderr,
                 "board-sim: VEXTREL_SIM_BROKER is not set; run this program through "
                 "tests/windows/run_under_wine.sh\n");
    return {};
  }
  const std::string id = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
  const fs::path temp = folder / ("tmp-" + id);
  {
    std::ofstream out(temp, std::ios::binary);
    for (const std::string& line : request)
      out << line << '\n';
    if (!out) return {};
  }
  std::error_code ec;
  fs::rename(temp, folder / ("req-" + id), ec);
  if (ec) return {};

  const fs::path answer = folder / ("ans-" + id);
  const auto give_up = std::chrono::steady_clock::now() + kAnswerDeadline;
  while (!fs::exists(answer, ec)) {
    if (std::chrono::steady_clock::now() > give_up) {
      std::fprintf(stderr, "board-sim: the runner did not answer request %s\n", id.c_str());
      return {};
    }
    std::this_thread::sleep_for(5ms);
  }
  std::vector<std::string> lines;
  {
    std::ifstream in(answer, std::ios::binary);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
  }
  fs::remove(answer, ec);
  return lines;
}

}  // namespace

SimProcess::SimProcess(const std::string& program, const std::string& link,
                       std::vector<std::string> args, const std::string& stderr_path) {
  std::vector<std::string> request = {"start", link, to_unix(stderr_path), program};
  for (const std::string& arg : args)
    request.push_back(to_unix(arg));
  const std::vector<std::string> answer = ask(request);
  if (answer.size() == 3 && answer[0] == "ok") {
    pid_ = std::stoi(answer[1]);
    pty_ = answer[2];
  } else if (answer.size() >= 2) {
    std::fprintf(stderr, "board-sim: not started: %s\n", answer[1].c_str());
  }
}

SimProcess::~SimProcess() {
  stop();
}

void SimProcess::stop() {
  if (pid_ <= 0) return;
  (void)ask({"stop", std::to_string(pid_)});
  pid_ = -1;
}

}  // namespace board_sim
