// The console of the program that started this one, for GUI programs, which have none of their
// own: their help and command-line errors reach whoever typed the command.
#pragma once

#include <string>

namespace tw {

enum class ConsoleStream { Output, Error };

// Writes text to the output (or error) handle the program was handed (a pipe or file), else to
// the console of its parent when it was started from one; nothing happens when there is none.
void writeToConsole(ConsoleStream stream, const std::string& text);

}  // namespace tw
