// The printer's national character sets: twelve ASCII positions printed as national letters.
#pragma once

namespace plat {

// The character printed for an ASCII code 32..126 in character set n (0 USA, 1 France,
// 2 Germany, 3 England, 4 Denmark, 5 Sweden, 6 Italy, 7 Spain, 8 Japan).
char32_t nationalCharacter(int characterSet, unsigned char code);
// True for the sets the printer has.
bool knownCharacterSet(int characterSet);

}  // namespace plat
