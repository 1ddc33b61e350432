// Help texts from SysHelp.Hlp, shown in a framed blue window over the screen.
#pragma once

#include <string_view>

void initHelp();
void beginHelp();
bool showHelpTopic(std::string_view topic);
void endHelp();
