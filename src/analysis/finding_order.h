#pragma once
// The order findings are reported in.
#include <vector>

#include "finding/finding.h"

namespace vestigo {

/// Sorts findings by path, then start line, then name (all byte-wise); ties keep their
/// order.
void sort_findings(std::vector<Finding>& findings);

}  // namespace vestigo
