# find on the whole local CPython standard library: the JSON report parses with a standard
# JSON parser and the SARIF log validates against the schema. Slow; run it alone with
# `ctest -L stdlib`.
add_test(NAME stdlib_reports_parse_and_validate
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_stdlib_reports.sh
                 $<TARGET_FILE:vestigo>)
set_tests_properties(stdlib_reports_parse_and_validate PROPERTIES LABELS stdlib TIMEOUT 900 SKIP_RETURN_CODE 77)
