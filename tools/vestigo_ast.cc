// vestigo-ast FILE...: prints "== FILE" and the canonical dump of each file's syntax tree,
// or ERROR when the file is not valid Python, for comparison with CPython's.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include "python/ast_dump.h"
#include "python/parser.h"

int main(int argc, char** argv) {
    bool errors = false;  // with --errors, print the syntax error after ERROR
    std::string out;
    for (int i = 1; i < argc; ++i) {
        std::string path = argv[i];
        if (path == "--errors") {
            errors = true;
            continue;
        }
        out.clear();
        out += "== ";
        out += path;
        out += '\n';
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            out += "ERROR cannot read file\n";
        } else {
            std::stringstream buffer;
            buffer << in.rdbuf();
            std::string text = buffer.str();
            auto result = vestigo::py::parse_module(text);
            if (auto* module = std::get_if<vestigo::py::ParsedModule>(&result)) {
                vestigo::py::dump_module(module->module(), out);
            } else {
                const auto& error = std::get<vestigo::py::SyntaxError>(result);
                out += "ERROR";
                if (errors) out += " " + error.message + " at " + std::to_string(error.offset);
                out += '\n';
            }
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    return 0;
}
