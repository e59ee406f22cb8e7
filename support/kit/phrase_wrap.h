// Breaking a message into lines for a message box at phrase boundaries.
// Chinese text has no spaces, so Tk's own wrapping (at blanks, else at any
// character) cuts it mid-phrase: "图片不完整(文件被" / "截断)". Here a line
// ends after a blank or a punctuation mark, before an opening bracket, or
// after a path separator; only a run with no such place at all is cut
// between characters.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kit {

// The lines of `text` no wider than `width` by `measure` (a line's width in
// pixels), wherever a phrase boundary allows. The text's own line breaks
// are kept; blanks at a break are dropped.
std::vector<std::string> wrap_phrases(const std::string& text, int width,
                                      const std::function<int(const std::string&)>& measure);

}  // namespace kit
