# Runs the sheet driver with --values on CSV and compares the value lines with EXPECTED.
#   cmake -DDRIVER=... -DCSV=... -DEXPECTED=... -P check_sheet_values.cmake
execute_process(COMMAND ${DRIVER} ${CSV} --values OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the driver failed (${code}): ${errors}")
endif()
string(REGEX REPLACE "{[^\n]*}\n$" "" values "${output}")
file(READ ${EXPECTED} expected)
if(NOT values STREQUAL expected)
  message(FATAL_ERROR "the driver's values differ.\nGot:\n${values}\nExpected:\n${expected}\n${errors}")
endif()
