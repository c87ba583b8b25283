#include <gtest/gtest.h>

#include "analysis/source_module.h"

namespace vestigo {
namespace {

TEST(ModuleName, FromPathBelowRoot) {
    struct Case {
        const char* root;
        const char* path;
        const char* rel_path;
        const char* module;
    };
    const Case cases[] = {
        {"/proj", "/proj/pkg/sub/mod.py", "pkg/sub/mod.py", "pkg.sub.mod"},
        {"/proj", "/proj/pkg/__init__.py", "pkg/__init__.py", "pkg"},
        {"/proj", "/proj/__init__.py", "__init__.py", ""},
        {"/proj/", "/proj/a.py", "a.py", "a"},
        {"/proj", "/proj/a.tar.py", "a.tar.py", "a.tar"},
        {"/proj", "/proj/.py", ".py", ""},  // name of exactly ".py" loses all three bytes
        {"/proj", "/proj/x/__init__.pyi", "x/__init__.pyi", "x.__init__.pyi"},
        // Component-wise: /proj is not a leading part of /project.
        {"/proj", "/project/a.py", "/project/a.py", "project.a"},
        {"rel", "rel/../up/m.py", "../up/m.py", "up.m"},
        {"/proj", "/proj/bad\xFFname.py", "bad\xEF\xBF\xBDname.py", "bad\xEF\xBF\xBDname"},
        // A single file as the root is named after itself.
        {"/proj/app.py", "/proj/app.py", "app.py", "app"},
        {"/proj/__init__.py", "/proj/__init__.py", "__init__.py", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.root) + " | " + c.path);
        EXPECT_EQ(relative_path_text(c.root, c.path), c.rel_path);
        EXPECT_EQ(module_name_for(c.root, c.path), c.module);
    }
}

}  // namespace
}  // namespace vestigo
