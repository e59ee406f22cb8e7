// Where a row of controls breaks into lines when the window is too narrow
// for it, as the words of a sentence do, with one more rule: the units of a
// group (the port box with its buttons; the register fields with 写入 and
// 读取) stay on one line together whenever one line can hold them, so a
// group that does not fit behind the one before starts a line of its own. A
// group wider than a whole line starts a line and then breaks between its
// units. A unit is never split (a label stays with its entry).
#pragma once

#include <cstddef>
#include <vector>

namespace wirenudge {

// `groups`: each group's units, as their widths in pixels (their paddings
// included). `room`: the width there is; 0 or less when not known yet, which
// puts everything on one line. Returns how many units each line takes, in
// order; nothing for no units.
std::vector<std::size_t> row_lines(const std::vector<std::vector<int>>& groups, int room);

}  // namespace wirenudge
