/*
 * Checks which module-level imports go once the functions that used them have been cut.
 * remove_orphaned_imports compares the text as analysed with the text after the cuts: a name goes
 * when the cuts took its last use in the file, and stays when it was unused before, may be meant
 * for others, or cannot be cut out on its own. CrossFileUses carries what the files of a project
 * import and mention, and can keep a name that this file no longer needs. The table covers single
 * files, and the last two tests add other files.
 */
#include "fix/orphaned_imports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestigo {
namespace {

struct Case {
    const char* label;
    const char* before;  // the text as analysed
    const char* after;   // the same after the cuts
    const char* tidied;  // what remove_orphaned_imports makes of it
    // The dropped names as bound in the module, not as imported: import json as js gives js. They
    // come in the order of the text, js before b.
    std::vector<std::string> names;
    // The path decides whether the rules for a package's __init__.py apply; the default is a plain
    // module.
    const char* path = "m.py";
};

// Removing part of a list rewrites it: in the parenthesised case the comment after a is lost
// although a stays. A statement that loses its last name goes with its line break, as in the
// dotted import, where two empty lines are left. Where the cut text and the expected text are
// equal, the import must stay: os shares its line with import sys, so it is kept although nothing
// uses it any more.
const Case CASES[] = {
    {"one of three names",
     "from m import a, b, c\n\n\ndef f():\n    return a\n\n\nprint(b, c)\n",
     "from m import a, b, c\n\n\nprint(b, c)\n",
     "from m import b, c\n\n\nprint(b, c)\n", {"a"}},
    {"two of three names, apart",
     "from m import a, b, c\n\n\ndef f():\n    return a, c\n\n\nprint(b)\n",
     "from m import a, b, c\n\n\nprint(b)\n",
     "from m import b\n\n\nprint(b)\n", {"a", "c"}},
    {"two of three names, at the end",
     "from m import a, b, c\n\n\ndef f():\n    return b, c\n\n\nprint(a)\n",
     "from m import a, b, c\n\n\nprint(a)\n",
     "from m import a\n\n\nprint(a)\n", {"b", "c"}},
    {"all three names: the whole statement",
     "import os\nfrom m import a, b, c\n\n\ndef f():\n    return a, b, c\n\n\nprint(os)\n",
     "import os\nfrom m import a, b, c\n\n\nprint(os)\n",
     "import os\n\n\nprint(os)\n", {"a", "b", "c"}},
    {"parenthesised over several lines, with a trailing comma",
     "from m import (\n    a,  # first\n    b,\n)\n\n\ndef f():\n    return b\n\n\nprint(a)\n",
     "from m import (\n    a,  # first\n    b,\n)\n\n\nprint(a)\n",
     "from m import (\n    a,\n)\n\n\nprint(a)\n", {"b"}},
    {"aliases bind their own names",
     "import json as js\nfrom m import a as b, c\n\n\ndef f():\n    return js, b\n\n\nprint(c)\n",
     "import json as js\nfrom m import a as b, c\n\n\nprint(c)\n",
     "from m import c\n\n\nprint(c)\n", {"js", "b"}},
    {"a dotted import binds its first part",
     "import os.path\n\n\ndef f():\n    return os.path.join('a', 'b')\n",
     "import os.path\n\n\n",
     "\n\n", {"os"}},
    {"still used in a decorator",
     "from functools import lru_cache\n\n\ndef f():\n    return lru_cache\n\n\n@lru_cache\ndef g():\n    pass\n\n\ng()\n",
     "from functools import lru_cache\n\n\n@lru_cache\ndef g():\n    pass\n\n\ng()\n",
     "from functools import lru_cache\n\n\n@lru_cache\ndef g():\n    pass\n\n\ng()\n", {}},
    {"still used in an annotation, also one written as a string",
     "from typing import Any, Mapping\n\n\ndef f(x: Any, y: Mapping):\n    pass\n\n\ndef g(x: Any, y: 'Mapping'):\n    pass\n\n\ng(1, {})\n",
     "from typing import Any, Mapping\n\n\ndef g(x: Any, y: 'Mapping'):\n    pass\n\n\ng(1, {})\n",
     "from typing import Any, Mapping\n\n\ndef g(x: Any, y: 'Mapping'):\n    pass\n\n\ng(1, {})\n", {}},
    {"a __future__ import stays",
     "from __future__ import annotations\n\n\ndef f():\n    return annotations\n",
     "from __future__ import annotations\n\n\n",
     "from __future__ import annotations\n\n\n", {}},
    {"listed in __all__",
     "from m import helper\n__all__ = ['helper']\n\n\ndef f():\n    return helper()\n",
     "from m import helper\n__all__ = ['helper']\n\n\n",
     "from m import helper\n__all__ = ['helper']\n\n\n", {}},
    {"unused before the cuts already: not the fix's to take",
     "import os\nimport sys\n\n\ndef f():\n    return sys\n",
     "import os\nimport sys\n\n\n",
     "import os\n\n\n", {"sys"}},
    {"sharing its line with another statement",
     "import os; import sys\n\n\ndef f():\n    return os\n\n\nprint(sys)\n",
     "import os; import sys\n\n\nprint(sys)\n",
     "import os; import sys\n\n\nprint(sys)\n", {}},
    {"a star import",
     "from m import *\n\n\ndef f():\n    return a\n",
     "from m import *\n\n\n",
     "from m import *\n\n\n", {}},
    {"an import inside a block is not at module level",
     "try:\n    import ujson\nexcept ImportError:\n    pass\n\n\ndef f():\n    return ujson\n",
     "try:\n    import ujson\nexcept ImportError:\n    pass\n\n\n",
     "try:\n    import ujson\nexcept ImportError:\n    pass\n\n\n", {}},
    {"a package's __init__.py whose name no other file mentions",
     "from .core import helper\n\n\ndef f():\n    return helper()\n",
     "from .core import helper\n\n\n",
     "\n\n", {"helper"}, "lonely/__init__.py"},
};

TEST(OrphanedImports, Cases) {
    // Left empty throughout, so no case is decided by another file.
    CrossFileUses uses;
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.label);
        ImportTidying tidied = remove_orphaned_imports(c.before, c.after, c.path, uses);
        EXPECT_EQ(tidied.text, c.tidied);
        EXPECT_EQ(tidied.names, c.names);
    }
}

TEST(OrphanedImports, NamesOtherFilesTakeFromThisOneStay) {
    const char* before = "from functools import lru_cache, partial\n\n\ndef f():\n    return lru_cache, partial\n";
    const char* after = "from functools import lru_cache, partial\n\n\n";
    CrossFileUses uses;
    // The arguments are path, module name, the imports as pairs of module and name, and the names
    // the file mentions. A file's own mentions do not protect its imports: partial is listed here
    // and still goes.
    uses.add_file("pkg/mod.py", "pkg.mod", {}, {"lru_cache", "partial"});
    // Another module imports lru_cache from this one; one imports partial from elsewhere.
    uses.add_file("app.py", "app", {{"pkg.mod", "lru_cache"}, {"functools", "partial"}}, {"lru_cache", "partial"});
    // app.py takes lru_cache from pkg.mod, which keeps it. It takes partial from functools, so the
    // one bound in pkg.mod is not needed, though the name is mentioned.
    ImportTidying tidied = remove_orphaned_imports(before, after, "pkg/mod.py", uses);
    EXPECT_EQ(tidied.text, "from functools import lru_cache\n\n\n");
    EXPECT_EQ(tidied.names, std::vector<std::string>{"partial"});

    // A module that imports a name from itself keeps nothing alive.
    CrossFileUses self;
    self.add_file("pkg/mod.py", "pkg.mod", {{"pkg.mod", "lru_cache"}}, {"lru_cache"});
    // Both names go, and with them the whole statement.
    EXPECT_EQ(remove_orphaned_imports(before, after, "pkg/mod.py", self).text, "\n\n");
}

TEST(OrphanedImports, ReExportsOfAPackageThatOtherFilesUseStay) {
    const char* before = "from .core import helper, other\n\n\ndef f():\n    return helper(), other()\n";
    const char* after = "from .core import helper, other\n\n\n";
    CrossFileUses uses;
    uses.add_file("pkg/__init__.py", "pkg", {{"pkg.core", "helper"}, {"pkg.core", "other"}}, {"helper", "other"});
    // `import pkg; pkg.helper()` elsewhere: only the name reaches the analysis.
    uses.add_file("app.py", "app", {}, {"pkg", "helper"});
    // helper stays because app.py mentions it, while other is mentioned by the package's own file
    // alone.
    ImportTidying tidied = remove_orphaned_imports(before, after, "pkg/__init__.py", uses);
    EXPECT_EQ(tidied.text, "from .core import helper\n\n\n");
    EXPECT_EQ(tidied.names, std::vector<std::string>{"other"});
    // In a module that is not a package's __init__.py, mentioning the name is not enough.
    uses.add_file("pkg/plain.py", "pkg.plain", {}, {"helper", "other"});
    // app.py mentions helper here too, but no file imports it from pkg.plain, so both names go.
    EXPECT_EQ(remove_orphaned_imports(before, after, "pkg/plain.py", uses).names,
              (std::vector<std::string>{"helper", "other"}));
}

}  // namespace
}  // namespace vestigo
