# Conformance with CPython's parser: vestigo-ast's dumps against pyast-conformance's.
#  - conformance.cases:     the committed fixtures (3.11-checkable ones; the newer-syntax
#                           ones with hand-written .dump files are checked by python_tests)
#  - conformance.doctests:  the syntax examples of CPython's test_syntax.py
#  - conformance.stdlib:    a slice of the standard library small enough for every CI run
# scripts/conformance-stdlib runs the whole standard library.
# pyast-conformance is not part of this repository: it lies in the shared folder beside a
# checkout. Without it the three tests are still listed and skip with a message saying why.
if(TARGET vestigo-ast)
  find_package(Python3 COMPONENTS Interpreter)
  set(conformance_tool ${PROJECT_SOURCE_DIR}/../shared/tools/pyast-conformance)
  set(conformance_tests conformance.cases conformance.doctests conformance.stdlib)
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
  else()
    message(STATUS "conformance tests skip: no ${conformance_tool}")
    foreach(name ${conformance_tests})
      add_test(NAME ${name}
               COMMAND sh -c "echo 'skipped: needs python3 and ../shared/tools/pyast-conformance beside the checkout'; exit 77")
    endforeach()
  endif()
  # 77 is a skip in both branches: scripts/conformance-stdlib exits so, with its message,
  # when the tool has gone since the build was configured.
  set_tests_properties(${conformance_tests} PROPERTIES LABELS conformance SKIP_RETURN_CODE 77)
endif()
