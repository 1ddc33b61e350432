// Byte sequences as terminals send them, through ncurses' terminfo decoding and our
// layer, to PC key pairs and on to the key codes the programs see.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/terminal_keys.h"
#include "shown_bytes.h"
#include "textui/screen.h"

namespace {

struct KeyCase {
  const char* term;
  const char* what;
  std::string bytes;
  std::vector<int> codes;  // key codes, in order
  int shiftState = -1;     // Linux console modifiers held (-1: not asked)
};

std::string listed(const std::vector<int>& codes) {
  std::string out = "[";
  for (size_t i = 0; i < codes.size(); ++i) out += (i ? " " : "") + std::to_string(codes[i]);
  return out + "]";
}

void expectCases(const std::vector<KeyCase>& cases) {
  for (const KeyCase& c : cases) {
    std::vector<int> got;
    for (plat::PcKey key : plat::decodeTerminalBytes(c.term, c.bytes, c.shiftState))
      got.push_back(keyCodeOf(key));
    EXPECT_EQ(listed(got), listed(c.codes))
        << c.term << ": " << c.what << ", bytes \"" << shown(c.bytes) << "\""
        << (c.shiftState >= 0 ? ", shift state " + std::to_string(c.shiftState) : "");
  }
}

const std::string E = "\x1b";

TEST(TerminalKeys, XtermFunctionKeysWithModifiers) {
  std::vector<KeyCase> cases;
  for (const char* term : {"xterm-256color", "xterm"}) {
    cases.insert(cases.end(), {
                                  {term, "F1", E + "OP", {250}},
                                  {term, "F5", E + "[15~", {246}},
                                  {term, "F10", E + "[21~", {241}},
                                  {term, "Shift+F1", E + "[1;2P", {240}},
                                  {term, "Shift+F5", E + "[15;2~", {236}},
                                  {term, "Shift+F10", E + "[21;2~", {231}},
                                  {term, "Ctrl+F1", E + "[1;5P", {230}},
                                  {term, "Ctrl+F6", E + "[17;5~", {224}},
                                  {term, "Ctrl+F10", E + "[21;5~", {220}},
                                  {term, "Ctrl+Shift+F6 counts as Ctrl+F6", E + "[17;6~", {224}},
                                  {term, "Alt+F1", E + "[1;3P", {219}},
                                  {term, "Alt+F10", E + "[21;3~", {210}},
                                  {term, "F11 has no key code", E + "[23~", {0}},
                              });
  }
  expectCases(cases);
}

TEST(TerminalKeys, XtermCursorAndPagingKeys) {
  const char* t = "xterm-256color";
  expectCases({
      {t, "Up Down Left Right", E + "OA" + E + "OB" + E + "OD" + E + "OC", {161, 160, 158, 159}},
      {t, "cursor keys in normal mode", E + "[A" + E + "[D", {161, 158}},
      {t, "Home End", E + "OH" + E + "OF", {173, 171}},
      {t, "PgUp PgDn Ins Del", E + "[5~" + E + "[6~" + E + "[2~" + E + "[3~", {172, 170, 163, 162}},
      {t, "Ctrl+Left Ctrl+Right", E + "[1;5D" + E + "[1;5C", {169, 168}},
      {t, "Ctrl+Home Ctrl+End", E + "[1;5H" + E + "[1;5F", {157, 167}},
      {t, "Ctrl+PgDn", E + "[6;5~", {166}},
      {t, "Ctrl+PgUp has no key code", E + "[5;5~", {0}},
      {t, "Shift+Left is Left", E + "[1;2D", {158}},
      {t, "Shift+Tab", E + "[Z", {0}},
      {t, "an unknown sequence", E + "[99~" + "x", {0, 'x'}},
  });
  std::vector<plat::PcKey> backTab = plat::decodeTerminalBytes(t, E + "[Z");
  ASSERT_EQ(backTab.size(), 1u);
  EXPECT_EQ(backTab[0].ch, 0);
  EXPECT_EQ(backTab[0].scan, 15);
  std::vector<plat::PcKey> ctrlPgUp = plat::decodeTerminalBytes(t, E + "[5;5~");
  ASSERT_EQ(ctrlPgUp.size(), 1u);
  EXPECT_EQ(ctrlPgUp[0].scan, 132);
}

TEST(TerminalKeys, EscapeAltBackspaceAndCharacters) {
  const char* t = "xterm-256color";
  expectCases({
      {t, "a lone Esc", E, {164}},
      {t, "Alt+Q Alt+P", E + "q" + E + "p", {209, 200}},
      {t, "Alt+A Alt+H Alt+L", E + "a" + E + "h" + E + "l", {199, 194, 191}},
      {t, "Alt+Z Alt+M", E + "z" + E + "m", {190, 184}},
      {t, "Alt with Shift+letter", E + "Q", {209}},
      {t, "Alt+1 Alt+0", E + "1" + E + "0", {183, 174}},
      {t, "Alt+F1 sent as Esc F1", E + E + "OP", {219}},
      // Alt with a key that has no Alt code: the unknown key once, never a stray Esc.
      {t, "Alt+Esc", E + E + "x", {0, 'x'}},
      {t, "Alt+Backspace", E + "\x7f" + "x", {0, 'x'}},
      {t, "Alt+Tab, Alt+Enter", E + "\t" + E + "\r", {0, 0}},
      {t, "Alt+Space, Alt+comma, Alt+umlaut", E + " " + E + "," + E + "ü", {0, 0, 0}},
      {t, "Alt+Del", E + E + "[3~", {0}},
      // xterm's 8-bit Alt forms are not decoded: they are the accented letters themselves.
      {t, "è and á stay letters", "èá", {138, 160}},
      {t, "Alt+Up sent as Esc Up has no key code", E + E + "OA", {0}},
      {t, "Backspace 127 and 8", "\x7f\x08", {8, 8}},
      {t, "Enter, Tab, Ctrl+C, Ctrl+Z", "\r\t\x03\x1a", {13, 9, 3, 26}},
      {t, "Ctrl+S, Ctrl+Q, Ctrl+\\ are characters", "\x13\x11\x1c", {19, 17, 28}},
      // tmux sends keypad Enter as a line feed; a pasted line ends in one too.
      {t, "a line feed is Enter", "12\n", {'1', '2', 13}},
      {t, "umlauts and sharp s", "äöüÄÖÜß", {132, 148, 129, 142, 153, 154, 225}},
      {t, "a character without a CP437 form is dropped", "a€b", {'a', 'b'}},
      {t, "plain text", "Zeit 1", {'Z', 'e', 'i', 't', ' ', '1'}},
  });
}

TEST(TerminalKeys, LinuxConsoleWithShiftState) {
  const char* t = "linux";
  constexpr int shift = plat::kLinuxShift, ctrl = plat::kLinuxCtrl;
  expectCases({
      {t, "F1 F5", E + "[[A" + E + "[[E", {250, 246}},
      {t, "F6 F10", E + "[17~" + E + "[21~", {245, 241}},
      {t, "Ctrl+F1 comes as F1", E + "[[A", {230}, ctrl},
      {t, "Ctrl+F6 comes as F6", E + "[17~", {224}, ctrl},
      {t, "Shift+F1 comes as F11", E + "[23~", {240}, shift},
      {t, "Shift+F2 comes as F12", E + "[24~", {239}, shift},
      {t, "F11 itself", E + "[23~", {0}, 0},
      {t, "Shift+F3 comes as F13", E + "[25~", {238}, shift},
      {t, "Shift+F3 without a shift state", E + "[25~", {238}},
      {t, "Shift+F10 comes as F20", E + "[34~", {231}, shift},
      {t, "Home End Ins Del", E + "[1~" + E + "[4~" + E + "[2~" + E + "[3~", {173, 171, 163, 162}},
      {t, "PgUp PgDn", E + "[5~" + E + "[6~", {172, 170}},
      {t, "Up Left", E + "[A" + E + "[D", {161, 158}},
      {t, "Ctrl+Left", E + "[D", {169}, ctrl},
      {t, "Ctrl+Home", E + "[1~", {157}, ctrl},
      {t, "Ctrl+PgDn", E + "[6~", {166}, ctrl},
      {t, "Shift+Tab", E + "\t", {0}},
      {t, "Alt+A", E + "a", {199}},
      {t, "Backspace", "\x7f", {8}},
      {t, "Ctrl+Z, which the description names the suspend key", "\x1a", {26}},
      {t, "ß", "ß", {225}},
  });
}

TEST(TerminalKeys, TmuxAndScreen) {
  std::vector<KeyCase> cases;
  for (const char* t : {"tmux-256color", "screen"}) {
    cases.insert(cases.end(), {
                                  {t, "F1 F10", E + "OP" + E + "[21~", {250, 241}},
                                  {t, "Shift+F1", E + "[1;2P", {240}},
                                  {t, "Ctrl+F6", E + "[17;5~", {224}},
                                  {t, "Alt+F1", E + "[1;3P", {219}},
                                  {t, "Ctrl+Left Ctrl+PgDn", E + "[1;5D" + E + "[6;5~", {169, 166}},
                                  {t, "Home End", E + "[1~" + E + "[4~", {173, 171}},
                                  {t, "Up", E + "OA", {161}},
                                  {t, "Shift+Tab", E + "[Z", {0}},
                                  {t, "Alt+H, lone Esc", E + "h" + E, {194, 164}},
                              });
  }
  expectCases(cases);
}

// The keypad in its application form, which GNU screen passes on from a terminal it keeps in
// that mode although the program keeps the keypad numeric: the keys' own characters.
TEST(TerminalKeys, ApplicationKeypad) {
  std::vector<KeyCase> cases;
  for (const char* t : {"screen-256color", "xterm-256color"})
    cases.push_back({t,
                     "0 5 7 9 Enter / * - + . ,",
                     E + "Op" + E + "Ou" + E + "Ow" + E + "Oy" + E + "OM" + E + "Oo" + E + "Oj" +
                         E + "Om" + E + "Ok" + E + "On" + E + "Ol",
                     {'0', '5', '7', '9', 13, '/', '*', '-', '+', '.', ','}});
  expectCases(cases);
}

// VT220-type descriptions name ESC [ 1 ~ and ESC [ 4 ~ Find and Select: the keys that send
// them (tmux, the Linux console, PC keyboards on such a terminal) are Home and End.
TEST(TerminalKeys, FindAndSelectAreHomeAndEnd) {
  std::vector<KeyCase> cases;
  for (const char* t : {"vt220", "rxvt-unicode-256color"})
    cases.push_back({t, "Home End", E + "[1~" + E + "[4~", {173, 171}});
  expectCases(cases);
}

// konsole sends F1..F4 with a modifier as SS3, the modifier digit before the final (bytes as
// konsole sent them under X).
TEST(TerminalKeys, KonsoleModifiedF1ToF4) {
  const char* x = "xterm-256color";  // konsole names itself so
  expectCases({
      {x, "Alt+F1 Alt+F4", E + "O3P" + E + "O3S", {219, 216}},
      {x, "Shift+F2 Ctrl+F2", E + "O2Q" + E + "O5Q", {239, 229}},
      {x, "an unknown final after the digit", E + "O5z" + "x", {0, 'x'}},
  });
  std::vector<int> got;
  for (plat::PcKey key : plat::decodeTerminalPieces(x, {E + "O3", "P"}, 10, 60))
    got.push_back(keyCodeOf(key));
  EXPECT_EQ(listed(got), listed({219})) << "Alt+F1 split after its modifier";
}

// rxvt-unicode's own forms (the bytes urxvt sent under X): Shift adds ten to the number of a
// function key, so Shift+F1 and F11 send the same; Ctrl ends the sequence with ^ instead of ~.
TEST(TerminalKeys, RxvtUnicode) {
  const char* r = "rxvt-unicode-256color";
  expectCases({
      {r, "F1 F10", E + "[11~" + E + "[21~", {250, 241}},
      {r, "Shift+F1 Shift+F2, the same as F11 F12", E + "[23~" + E + "[24~", {240, 239}},
      {r, "Shift+F3 Shift+F10", E + "[25~" + E + "[34~", {238, 231}},
      {r, "Ctrl+F1 Ctrl+F6 Ctrl+F10", E + "[11^" + E + "[17^" + E + "[21^", {230, 224, 220}},
      {r, "Ctrl+Shift+F1 counts as Ctrl+F1", E + "[23^", {230}},
      {r, "Alt+F1 Alt+F10", E + E + "[11~" + E + E + "[21~", {219, 210}},
      {r, "Home End", E + "[7~" + E + "[8~", {173, 171}},
      {r, "Ctrl+Left Ctrl+Right", E + "Od" + E + "Oc", {169, 168}},
      {r, "Ctrl+Home Ctrl+End Ctrl+PgDn", E + "[7^" + E + "[8^" + E + "[6^", {157, 167, 166}},
      {r, "Ctrl+PgUp has no key code", E + "[5^", {0}},
      {r, "Shift+Left is Left", E + "[d", {158}},
  });
}

// A sequence cut into pieces on its way (a slow link): the rest that follows within the
// escape delay still belongs to it, also where no terminal description names it.
TEST(TerminalKeys, ASequenceSplitAcrossReads) {
  const char* x = "xterm-256color";
  const char* sc = "screen-256color";
  struct Split {
    const char* term;
    const char* what;
    std::vector<std::string> pieces;
    std::vector<int> codes;
  };
  const Split splits[] = {
      {x, "F1 after Esc", {E, "OP"}, {250}},
      {x, "Ctrl+Left after its parameters", {E + "[1;5", "D"}, {169}},
      // screen's description names no Ctrl+Left: our own layer decodes it
      {sc, "Ctrl+Left after its parameters", {E + "[1;5", "D"}, {169}},
      {sc, "Ctrl+Left after its introducer", {E + "[", "1;5D"}, {169}},
      {"rxvt-unicode-256color", "Ctrl+F6 before its final", {E + "[17", "^"}, {224}},
      {x, "Alt+H", {E, "h"}, {194}},
  };
  for (const Split& s : splits) {
    std::vector<int> got;
    for (plat::PcKey key : plat::decodeTerminalPieces(s.term, s.pieces, 10, 60))
      got.push_back(keyCodeOf(key));
    EXPECT_EQ(listed(got), listed(s.codes)) << s.term << ": " << s.what;
  }
  // Longer than the escape delay: Esc, then what came after it as typed.
  std::vector<int> got;
  for (plat::PcKey key : plat::decodeTerminalPieces(x, {E, "x"}, 60, 10))
    got.push_back(keyCodeOf(key));
  EXPECT_EQ(listed(got), listed({164, 'x'}));
}

}  // namespace
