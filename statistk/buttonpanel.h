// The three buttons of a stepping chart ("ENDE", "<", ">"), worked with the mouse or with
// Esc and the cursor keys.
#pragma once

#include "graphicsmode.h"

struct ButtonRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Kept for the whole program, so that the pointer comes back where it was last pressed.
struct ButtonPanel {
  bool noMouse = true;
  int x = 0, y = 0;  // where the last press in the panel happened
  ButtonRect endButton{10, 10, 70, 30};
  ButtonRect nextButton{42, 35, 70, 55};
  ButtonRect previousButton{10, 35, 38, 55};
};

extern ButtonPanel buttonPanel;

// Draws the buttons and sets the mouse up: pointer back at the last press, confined to
// the panel.
void drawButtonPanel(ButtonPanel& panel);
// 1 end, 2 previous, 3 next: the button whose inside (not its outline) holds (x, y); 0 none.
int hitButton(const ButtonPanel& panel);
// Draws the panel and waits for a button or key: 0 end (Esc), 1 previous (left), 2 next
// (right). F2 saves the chart's picture meanwhile.
int runButtonPanel(ButtonPanel& panel, const ChartName& chart);
