# Every #include under src/ stays in its folder or goes to a folder its layer uses (the
# table of src/CMakeLists.txt). The other tests run the check on a small tree whose
# faults are known, so that a check that lets everything through fails too.
get_property(vestigo_layers GLOBAL PROPERTY VESTIGO_LAYERS)
string(REPLACE ";" " " vestigo_layers "${vestigo_layers}")
set(check_layers ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
add_test(NAME layers.src
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src "-DLAYERS=${vestigo_layers}"
                 -P ${check_layers})

# tests/data/layers: low <- mid <- high, and a folder with no layer. low/a.h includes
# both folders above it; everything else includes only downwards, through mid for high,
# or a folder that is no layer (gtest).
set(layers_fixture ${CMAKE_CURRENT_SOURCE_DIR}/data/layers)
add_test(NAME layers.fixture_faults
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${layers_fixture} "-DLAYERS=low= mid=low high=mid" -P ${check_layers})
set_tests_properties(layers.fixture_faults PROPERTIES
  PASS_REGULAR_EXPRESSION
  "low/a\\.h: includes \"high/c\\.h\", but low may include no other folder\nlow/a\\.h: includes \"mid/b\\.h\", but low may include no other folder\nstray/: a folder with no layer[^\n]*\n.*3 fault\\(s\\) against the layers"
  FAIL_REGULAR_EXPRESSION "(high|mid|low/x)[^\n]*: includes;every include goes down")

# The same tree with every folder declared and no fault left: low may use high (which
# makes the table itself circular), so that the check of the table is what fails.
add_test(NAME layers.fixture_cycle
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${layers_fixture} "-DLAYERS=low=high mid=low high=mid stray=low"
                 -P ${check_layers})
set_tests_properties(layers.fixture_cycle PROPERTIES
  PASS_REGULAR_EXPRESSION "layer 'low' uses itself through 'high': the layers form a cycle"
  FAIL_REGULAR_EXPRESSION "every include goes down")

# A table naming a folder that is no layer is itself wrong.
add_test(NAME layers.fixture_unknown_use
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${layers_fixture} "-DLAYERS=low= mid=low high=mid,nowhere stray="
                 -P ${check_layers})
set_tests_properties(layers.fixture_unknown_use PROPERTIES
  PASS_REGULAR_EXPRESSION "layer 'high' uses 'nowhere', which is not a layer"
  FAIL_REGULAR_EXPRESSION "every include goes down")
