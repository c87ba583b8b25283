#include <gtest/gtest.h>

#include "python/module_name.h"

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
        // Roots spelled with extra separators or "." parts, and paths with parts that
        // cannot come from a walk: each gives the component-wise answer.
        {"/", "/x.py", "x.py", "x"},
        {"/proj//", "/proj//a/b.py", "a/b.py", "a.b"},
        {"/pr/./oj", "/pr/./oj/m.py", "m.py", "m"},
        {"/pr//oj", "/pr//oj/p/__init__.py", "p/__init__.py", "p"},
        {"/proj", "/proj//m.py", "m.py", "m"},
        {"/proj", "/proj/./m.py", "./m.py", "m"},
        {"/proj", "/proj/p/../m.py", "p/../m.py", "p.m"},
        {"/proj", "/proj/a\\b.py", "a/b.py", "a\\b"},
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
