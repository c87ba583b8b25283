#pragma once
// Where the outside Python code lives that the tree's classes derive from: a standard
// library and installed packages. Found without running any Python, from the settings, a
// virtual environment in the analysed folder, or the python3 on PATH.

#include <filesystem>
#include <string>
#include <vector>

#include "config/settings.h"

namespace vestigo {

struct PythonLibrary {
    /// The folders a module is looked for in, in order; empty when none was found or the
    /// settings name none.
    std::vector<std::filesystem::path> folders;
    /// Where they came from, for a reader: ".venv (Python 3.12)", "/usr/lib/python3.11
    /// (Python 3.11)" or the `python_paths` entries as written. Empty when no folder is used.
    std::string shown;
};

/// The outside code for a run on `root`. `python_paths`, when set, decides alone (an empty
/// list: none). Otherwise the first folder directly in the root, in name order, that holds
/// a pyvenv.cfg gives its lib/python3.*/site-packages and, through the file's `home`, its
/// interpreter's lib/python3.*; failing that, the first python3 on PATH gives ../lib/python3.*
/// (with its site-packages) and the ../lib/python3/dist-packages of Debian's interpreters.
/// Folders that do not exist are left out.
PythonLibrary find_python_library(const std::filesystem::path& root, const Settings& settings);

/// The interpreter version a folder name such as "python3.12" stands for ("3.12"), or "".
std::string python_version_of(std::string_view folder_name);

}  // namespace vestigo
