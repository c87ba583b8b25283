#pragma once
// The benchmark corpus: the Python sources of the local CPython standard library (found
// through `python3`), or of the folder named by VESTIGO_BENCH_CORPUS.

#include <string>
#include <vector>

namespace vestigo::bench {

/// The corpus folder: VESTIGO_BENCH_CORPUS, else the standard library of `python3`; empty
/// when neither is found.
std::string corpus_folder();

/// Every readable .py file of at most 5 MiB below the corpus folder, contents only, in a
/// stable order. Empty when no corpus is found.
const std::vector<std::string>& python_corpus();

/// Total size of the corpus in bytes.
std::size_t corpus_bytes();

}  // namespace vestigo::bench
