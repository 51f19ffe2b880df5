// The command line's output area as text: what a command's output does to it.
#pragma once

#include <string>
#include <string_view>

namespace trelvo {

constexpr std::size_t kOutputKeepLines = 30;
constexpr std::size_t kOutputTrimLength = 8500;

// Lines as the output area counts them: CR LF separates them, so a text that
// ends in CR LF has an empty last line (where the caret stands).
std::size_t CountOutputLines(std::string_view area);

// The area after `output` has been appended. When the area holds more than
// 30 lines and the area and the output together exceed 8,500 characters, all
// but its last 30 lines are first replaced by one line holding a blank.
std::string AppendCommandOutput(std::string_view area, std::string_view output);

}  // namespace trelvo
