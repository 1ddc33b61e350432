#include "buttonpanel.h"

#include "platform/graphics/graphics.h"
#include "platform/graphics/mouse.h"
#include "platform/terminal/keyboard.h"
#include "textui/screen.h"

ButtonPanel buttonPanel;

namespace {

// Between polls the panel sleeps this long waiting for a key: as long as the key reader's
// own slice, so that the panel costs no more than any other wait and a press still shows
// within a hundredth.
constexpr int64_t kPollWaitMicros = 10000;

bool inside(const ButtonRect& b, int x, int y) {
  return x > b.left && x < b.right && y > b.top && y < b.bottom;
}

void drawButton(const ButtonRect& b) { gfx::bar(b.left, b.top, b.right, b.bottom); }

void outlineButton(const ButtonRect& b) { gfx::rectangle(b.left, b.top, b.right, b.bottom); }

}  // namespace

void drawButtonPanel(ButtonPanel& panel) {
  panel.noMouse = gfx::mouseReset().status == 0;
  gfx::mouseShow();

  gfx::setFillStyle(gfx::kSolidFill, gfx::kLightGrey);
  for (const ButtonRect* b : {&panel.endButton, &panel.nextButton, &panel.previousButton})
    drawButton(*b);
  gfx::setColour(gfx::kWhite);
  gfx::setLineStyle(gfx::LineStyle::Solid, 1);
  for (const ButtonRect* b : {&panel.endButton, &panel.nextButton, &panel.previousButton})
    outlineButton(*b);
  gfx::setTextStyle(gfx::Font::Small, gfx::Direction::Horizontal, 6);
  gfx::setTextJustify(gfx::HorizontalJustify::Centre, gfx::VerticalJustify::Centre);
  gfx::outTextXY(40, 18, "ENDE");
  gfx::outTextXY(56, 43, ">");
  gfx::outTextXY(24, 43, "<");

  gfx::mouseSetPosition(panel.x, panel.y);
  gfx::mouseSetSensitivity(64, 64, 64);
  gfx::mouseSetRanges(9, 69, 9, 54);
}

int hitButton(const ButtonPanel& panel) {
  if (inside(panel.endButton, panel.x, panel.y)) return 1;
  if (inside(panel.previousButton, panel.x, panel.y)) return 2;
  if (inside(panel.nextButton, panel.x, panel.y)) return 3;
  return 0;
}

int runButtonPanel(ButtonPanel& panel, const ChartName& chart) {
  ChartWait wait;
  drawButtonPanel(panel);
  gfx::present();
  int result = -1;
  while (result < 0) {
    // Without a mouse the driver's answers mean nothing: the keys alone work the panel.
    if (!panel.noMouse) {
      gfx::MousePressInfo info = gfx::mouseGetPressInfo(gfx::kLeftButton);
      // A click shorter than one poll counts too: the press is where it happened.
      bool clicked = info.pressCount > 0;
      if ((info.buttons & gfx::kLeftButtonBit) != 0 || clicked) {
        gfx::MousePosition at = gfx::mouseGetPosition();
        panel.x = clicked ? info.x : at.x;
        panel.y = clicked ? info.y : at.y;
        int hit = hitButton(panel);
        if (hit != 0) {
          result = hit - 1;
          break;
        }
      }
    }
    if (!plat::waitForKey(kPollWaitMicros)) continue;
    KeyCode key = readKeyCode();
    if (key == kKeyEsc) result = 0;
    if (key == kKeyLeft) result = 1;
    if (key == kKeyRight) result = 2;
    if (key == kKeyF2) saveChartPicture(chart, wait);
  }
  gfx::mouseHide();
  return result;
}
