// The RP2040 I2C injector's line protocol as the simulator plays it: one text
// command per line in, an echo line and a result line out. No I/O and no
// timing: the event loop feeds it lines and sends back what it returns.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board_sim {

struct InjectorOptions {
  bool fail_writes = false;  // every write fails after its retries
  bool drop = false;         // every command is dropped (the bus is never idle)
};

// A bank, register or value as the injector reads it: hexadecimal digits in
// either case, optionally after 0x or 0X, worth 0 to 0xFF. One digit ("7")
// and leading zeros are fine. This is exactly what Wirenudge lets a user type,
// so everything the program sends is understood.
std::optional<std::uint8_t> injector_byte(std::string_view word);

class InjectorModel {
 public:
  explicit InjectorModel(InjectorOptions options) : options_(options) {}

  // The lines the injector sends back for one command line (without its LF):
  // the echo of the line as received, then the result.
  //   "w BANK REG VALUE" -> "= OK 60 6D <- 07 读回 07"
  //   "r BANK REG"       -> "= 60 6D -> 07" ("00" for a register never written)
  // Anything else, including a bank, register or value that is not a hex
  // byte, gives "? 未知命令: " and the line.
  std::vector<std::string> command(const std::string& line);

 private:
  InjectorOptions options_;
  // Keyed by bank * 256 + register, so every spelling of the same register
  // (6D, 6d, 0x6D, 06D) reaches it. The value is kept as the write spelt it:
  // the injector reads back what it wrote and prints it the same way.
  std::map<std::uint16_t, std::string> registers_;
};

}  // namespace board_sim
