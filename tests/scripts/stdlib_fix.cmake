# fix on a copy of the whole local CPython standard library: every file it changes must
# mean what it meant before less the definitions it reports removed, by CPython's parser.
# Slow; run it alone with `ctest -L stdlib`.
add_test(NAME stdlib_fix_keeps_meaning
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_stdlib_fix.sh $<TARGET_FILE:vestigo>)
set_tests_properties(stdlib_fix_keeps_meaning PROPERTIES LABELS stdlib TIMEOUT 900)
