# Conformance with CPython's parser: vestigo-ast's dumps against pyast-conformance's.
#  - conformance.cases:     the committed fixtures (3.11-checkable ones; the newer-syntax
#                           ones with hand-written .dump files are checked by python_tests)
#  - conformance.doctests:  the syntax examples of CPython's test_syntax.py
#  - conformance.stdlib:    a slice of the standard library small enough for every CI run
# scripts/conformance-stdlib runs the whole standard library.
if(TARGET vestigo-ast)
  find_package(Python3 COMPONENTS Interpreter)
  set(conformance_tool ${PROJECT_SOURCE_DIR}/../shared/tools/pyast-conformance)
  if(Python3_Interpreter_FOUND AND EXISTS ${conformance_tool})
    file(GLOB conformance_cases CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/python/cases/ok/*.py ${CMAKE_CURRENT_SOURCE_DIR}/python/cases/err/*.py)
    set(conformance_checked)
    foreach(case ${conformance_cases})
      string(REGEX REPLACE "\\.py$" ".dump" hand_written ${case})
      if(NOT EXISTS ${hand_written})
        list(APPEND conformance_checked ${case})
      endif()
    endforeach()
    add_test(NAME conformance.cases
             COMMAND ${Python3_EXECUTABLE} ${conformance_tool} compare --cmd $<TARGET_FILE:vestigo-ast>
                     ${conformance_checked})
    add_test(NAME conformance.doctests
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/conformance-stdlib --ast $<TARGET_FILE:vestigo-ast> --doctests
                     test/test_grammar.py)
    add_test(NAME conformance.stdlib
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/conformance-stdlib --ast $<TARGET_FILE:vestigo-ast>
                     json email asyncio test/test_patma.py test/test_fstring.py test/test_unpack_ex.py
                     test/test_positional_only_arg.py lib2to3/tests/data)
    set_tests_properties(conformance.cases conformance.doctests conformance.stdlib PROPERTIES LABELS conformance)
  endif()
endif()
