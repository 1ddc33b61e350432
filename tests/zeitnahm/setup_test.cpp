#include <gtest/gtest.h>
#include "zflowsupport.h"
