#pragma once
#include <vector>

#include "high/c.h"
#include "low/x.h"
#include "mid/b.h"
