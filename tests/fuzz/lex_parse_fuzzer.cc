// libFuzzer entry: arbitrary bytes through the lexer, the literal decoders and (once it
// exists) the parser. Any broken invariant aborts so that libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/front_end_checks.h"
#if VESTIGO_FUZZ_PARSER
#include "python/parser.h"
#endif

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    const std::string problem = vestigo::py::check_front_end(source);
    if (!problem.empty()) {
        std::fprintf(stderr, "front-end invariant broken: %s\n", problem.c_str());
        std::abort();
    }
#if VESTIGO_FUZZ_PARSER
    (void)vestigo::py::parse_module(source);
#endif
    return 0;
}
