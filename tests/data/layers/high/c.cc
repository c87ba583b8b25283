#include "high/c.h"

#include "gtest/gtest.h"
#include "low/a.h"
  #  include "mid/b.h"
