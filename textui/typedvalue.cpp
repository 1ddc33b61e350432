#include "typedvalue.h"

#include <string>

#include "inputfield.h"
#include "menu.h"

Text wholeNumberHint(int lo, int hi) {
  return "Bitte eine ganze Zahl von " + std::to_string(lo) + " bis " + std::to_string(hi) +
         " eingeben";
}

Text fieldTypeHint(uint8_t fieldType) {
  switch (fieldType) {
    case kFieldReal: return "Bitte eine Zahl eingeben, z.B. 3,5";
    case kFieldInteger: return wholeNumberHint(-32768, 32767);
    case kFieldDate: return "Bitte ein Datum TT.MM.JJJJ eingeben, z.B. 05.03.1994";
    case kFieldTime: return "Bitte eine Uhrzeit HH:MM:SS eingeben, z.B. 09:05:00";
    case kFieldYesNo: return "Bitte J oder N eingeben";
    default: return {};
  }
}

void refuseTypedValue(std::string_view hint) {
  beepOnce();
  uint8_t attribute = plat::textAttribute();
  showHintRow(hint);
  plat::setTextAttribute(attribute);
}
