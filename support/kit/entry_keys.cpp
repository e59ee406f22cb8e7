#include "support/kit/entry_keys.h"

namespace kit {

void use_select_all_key(tk::Interp& interp) {
  // The same two sequences Tk's Windows bindings give <<SelectAll>> (Caps
  // Lock reports the upper-case key). Ctrl+Shift+A keeps selecting to the
  // line start.
  interp.call({"event", "delete", "<<LineStart>>", "<Control-Key-a>", "<Control-Lock-Key-A>"});
  interp.call({"event", "add", "<<SelectAll>>", "<Control-Key-a>", "<Control-Lock-Key-A>"});
}

}  // namespace kit
