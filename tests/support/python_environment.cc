/*
 * Writes a small virtual environment as plain files and supplies a minimal unittest package to put
 * in it; no Python interpreter is involved.
 */
#include "support/python_environment.h"

namespace vestigo::testing {

void write_environment(TempTree& tree, const std::vector<std::pair<std::string, std::string>>& modules) {
    // The version here and the python3.12 folder below have to agree if either is changed.
    tree.file(".venv/pyvenv.cfg", "include-system-site-packages = false\nversion = 3.12.4\n");
    for (const auto& [path, text] : modules) tree.file(".venv/lib/python3.12/site-packages/" + path, text);
}

std::vector<std::pair<std::string, std::string>> unittest_stand_in() {
    // The package re-exports TestCase from unittest.case, so finding the base class means
    // following an import. Its run method calls setUp and tearDown directly but reaches the test
    // method through getattr, by a name held in a string.
    return {{"unittest/__init__.py", "from unittest.case import TestCase\n"},
            {"unittest/case.py",
             "class TestCase:\n"
             "    def __init__(self, methodName='runTest'):\n"
             "        self._testMethodName = methodName\n"
             "    def run(self, result=None):\n"
             "        self.setUp()\n"
             "        getattr(self, self._testMethodName)()\n"
             "        self.tearDown()\n"
             "    def setUp(self):\n"
             "        pass\n"
             "    def tearDown(self):\n"
             "        pass\n"
             "    def assertEqual(self, first, second):\n"
             "        assert first == second\n"}};
}

}  // namespace vestigo::testing
