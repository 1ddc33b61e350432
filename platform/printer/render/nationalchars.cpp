#include "nationalchars.h"

#include <array>

namespace plat {
namespace {

constexpr std::array<unsigned char, 12> kNationalCodes = {35, 36, 64,  91,  92,  93,
                                                          94, 96, 123, 124, 125, 126};

// For each set, what it prints at the twelve codes above.
constexpr char32_t kNationalSets[9][12] = {
    {U'#', U'$', U'@', U'[', U'\\', U']', U'^', U'`', U'{', U'|', U'}', U'~'},  // USA
    {U'#', U'$', U'à', U'°', U'ç', U'§', U'^', U'`', U'é', U'ù', U'è', U'¨'},   // France
    {U'#', U'$', U'§', U'Ä', U'Ö', U'Ü', U'^', U'`', U'ä', U'ö', U'ü', U'ß'},   // Germany
    {U'£', U'$', U'@', U'[', U'\\', U']', U'^', U'`', U'{', U'|', U'}', U'~'},  // England
    {U'#', U'$', U'@', U'Æ', U'Ø', U'Å', U'^', U'`', U'æ', U'ø', U'å', U'~'},   // Denmark
    {U'#', U'¤', U'É', U'Ä', U'Ö', U'Å', U'Ü', U'é', U'ä', U'ö', U'å', U'ü'},   // Sweden
    {U'#', U'$', U'@', U'°', U'\\', U'é', U'^', U'ù', U'à', U'ò', U'è', U'ì'},  // Italy
    {U'₧', U'$', U'@', U'¡', U'Ñ', U'¿', U'^', U'`', U'¨', U'ñ', U'}', U'~'},   // Spain
    {U'#', U'$', U'@', U'[', U'¥', U']', U'^', U'`', U'{', U'|', U'}', U'~'},   // Japan
};

}  // namespace

bool knownCharacterSet(int characterSet) { return characterSet >= 0 && characterSet <= 8; }

char32_t nationalCharacter(int characterSet, unsigned char code) {
  if (knownCharacterSet(characterSet))
    for (std::size_t i = 0; i < kNationalCodes.size(); ++i)
      if (kNationalCodes[i] == code) return kNationalSets[characterSet][i];
  return code;
}

}  // namespace plat
