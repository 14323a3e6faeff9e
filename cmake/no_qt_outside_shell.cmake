# Fails when a file of the core or its tests includes a Qt header: only src/shell may.
# Run at configure time (include) and as the test "no-qt-outside-shell" (cmake -P with
# -DQUORIN_SOURCE_ROOT=...).
if(NOT QUORIN_SOURCE_ROOT)
  set(QUORIN_SOURCE_ROOT ${CMAKE_SOURCE_DIR})
endif()
file(GLOB_RECURSE quorin_checked_files
  ${QUORIN_SOURCE_ROOT}/src/*.h ${QUORIN_SOURCE_ROOT}/src/*.hpp ${QUORIN_SOURCE_ROOT}/src/*.cpp
  ${QUORIN_SOURCE_ROOT}/tests/*.h ${QUORIN_SOURCE_ROOT}/tests/*.cpp)
list(FILTER quorin_checked_files EXCLUDE REGEX "^${QUORIN_SOURCE_ROOT}/src/shell/")
set(quorin_qt_includes "")
foreach(file ${quorin_checked_files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/[^>\"]*|q[a-z0-9_]+\\.h)[>\"]")
  foreach(line ${lines})
    file(RELATIVE_PATH shown ${QUORIN_SOURCE_ROOT} ${file})
    string(APPEND quorin_qt_includes "\n  ${shown}: ${line}")
  endforeach()
endforeach()
if(quorin_qt_includes)
  message(FATAL_ERROR "Qt headers are included outside src/shell, the only code that may use Qt:${quorin_qt_includes}")
endif()
