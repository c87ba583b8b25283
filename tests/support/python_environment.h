#pragma once
// A virtual environment written into a test's tree, so that an analysis of the tree reads
// the base classes of outside code from it and from nothing else the machine has.

#include <string>
#include <utility>
#include <vector>

#include "support/temp_tree.h"

namespace vestigo::testing {

/// Writes `.venv` into `tree`: a pyvenv.cfg and, in its site-packages, each (relative
/// path, text) of `modules`.
void write_environment(TempTree& tree, const std::vector<std::pair<std::string, std::string>>& modules);

/// The modules of a stand-in for the standard library's unittest: a TestCase with the
/// hooks the runner calls on a case, and nothing else.
std::vector<std::pair<std::string, std::string>> unittest_stand_in();

}  // namespace vestigo::testing
