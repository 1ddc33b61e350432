// Temporary: replaced by the ncursesw terminal backend.
#include "terminal.h"

namespace plat {
bool openTerminal(std::string& error) {
  error = "Terminal backend not built yet; set ZV_KEYS for a headless run.";
  return false;
}
std::unique_ptr<Presenter> makeTerminalPresenter() { return nullptr; }
std::unique_ptr<KeySource> makeTerminalKeySource() { return nullptr; }
std::unique_ptr<SoundSink> makeMachineSoundSink() { return nullptr; }
void emergencyRestoreTerminal() {}
}  // namespace plat
