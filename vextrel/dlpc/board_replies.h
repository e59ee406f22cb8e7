// What the board's replies say, in the payload forms the program relies on:
// temperatures, currents and the power supply's self-test answers. Pure
// functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vextrel/dlpc/frame_protocol.h"

namespace dlpc {

// Whether a reply passes a step that expects success: the success type
// with an "ok…" payload (or none).
bool is_ok_reply(const Frame& frame);

// "24.6" for a reply "okTL:246": the board reports temperatures in tenths of
// a degree. Nothing for any other reply.
std::optional<std::string> temperature_of(const Frame& frame);

// "电流 R:1200 G:1100 B:1000" for a reply "okR1200G1100B1000…", the digit
// runs as received; nothing otherwise.
std::optional<std::string> current_of(const Frame& frame);

// What a passed power self-test step reads from its reply: the text after
// "ok" (any case); empty when there is none.
std::string pd_payload(const Frame& frame);

// The fixed-PDO read-out for a step's result: "FPDO: 20V / 3.25A (65W)",
// "FPDO: 应答错误", "FPDO: {payload}", or nothing to leave it as it is.
std::optional<std::string> fpdo_text(bool ok, std::string_view payload);

}  // namespace dlpc
