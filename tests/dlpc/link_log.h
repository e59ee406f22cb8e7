// The light-engine link's events as the tests read them: each rendered to
// the text a person sees, and sorted as the dashboard shows them: status
// texts, frame lines, and the alert lines about the link itself.
#pragma once

#include <string>
#include <variant>

#include "tests/support/callback_log.h"
#include "vextrel/dlpc/dlpc485.h"

namespace test_support {

struct LinkLog {
  CallbackLog events;    // "→ …" and "← …"
  CallbackLog statuses;  // the status label's texts
  CallbackLog alerts;    // "(无应答: …)", "(串口丢失时有 …)"

  dlpc::DLPC485::Callback sink() {
    return [this](const dlpc::LinkEvent& e) {
      const std::string text = dlpc::text_of(e);
      if (std::holds_alternative<dlpc::Status>(e)) {
        statuses.sink()(text);
      } else if (dlpc::is_alert(e)) {
        alerts.sink()(text);
      } else {
        events.sink()(text);
      }
    };
  }
};

}  // namespace test_support
