# `pip install` of the source tree into a fresh virtual environment, offline. Builds vestigo
# in Release under build/wheel of the source tree (kept, so later runs rebuild only what
# changed). Skips when Debian's python3 has no venv or pip.
add_test(NAME pip_install COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-pip-install)
set_tests_properties(pip_install PROPERTIES LABELS ci SKIP_RETURN_CODE 77 TIMEOUT 1500)
