#include <gtest/gtest.h>
#include "setup.h"
