// The suite's text-mode user-interface library.
#pragma once

#include "boxes.h"
#include "chooser.h"
#include "filechecks.h"
#include "help.h"
#include "helpers.h"
#include "inputfield.h"
#include "menu.h"
#include "screen.h"
#include "screenstack.h"
#include "typedvalue.h"
