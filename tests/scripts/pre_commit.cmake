# The pre-commit hooks of the repository, run by pre-commit in a throwaway repository,
# offline. Skips when pre-commit is not installed.
add_test(NAME pre_commit_hooks
         COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-pre-commit $<TARGET_FILE:vestigo>)
set_tests_properties(pre_commit_hooks PROPERTIES LABELS ci SKIP_RETURN_CODE 77 TIMEOUT 300)
