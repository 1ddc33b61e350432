// The real terminal: an ncursesw presenter that sends only changed cells, and the terminal
// key decoder.
#pragma once

#include <memory>
#include <string>

#include "console.h"
#include "keyboard.h"

namespace plat {

// Puts the terminal into raw mode and takes it over. Returns false with a message when
// there is no usable terminal (not a tty, smaller than 80 x 25).
bool openTerminal(std::string& error);
std::unique_ptr<Presenter> makeTerminalPresenter();
std::unique_ptr<KeySource> makeTerminalKeySource();
// Best-effort restore from a fatal signal handler.
void emergencyRestoreTerminal();

}  // namespace plat
