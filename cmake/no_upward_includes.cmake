# Fails when a back-end file includes a header of a folder above its own. The folders read bottom to
# top: src/core (includes only itself), src/platform, the domain folders (src/library,
# src/transfer, src/pdf, src/lifecycle), src/app, then src/shell, which may include any of them.
# Run at configure time (include) and as the test "no-upward-includes" (cmake -P with
# -DQUORIN_SOURCE_ROOT=...).
if(NOT QUORIN_SOURCE_ROOT)
  set(QUORIN_SOURCE_ROOT ${CMAKE_SOURCE_DIR})
endif()

# The folders each folder must not include.
set(quorin_above_core platform library transfer pdf lifecycle app shell)
set(quorin_above_platform library transfer pdf lifecycle app shell)
foreach(domain library transfer pdf lifecycle)
  set(quorin_above_${domain} app shell)
endforeach()
set(quorin_above_app shell)

file(GLOB_RECURSE quorin_checked_files
  ${QUORIN_SOURCE_ROOT}/src/*.h ${QUORIN_SOURCE_ROOT}/src/*.hpp ${QUORIN_SOURCE_ROOT}/src/*.cpp)
set(quorin_upward_includes "")
foreach(file ${quorin_checked_files})
  file(RELATIVE_PATH shown ${QUORIN_SOURCE_ROOT} ${file})
  string(REGEX MATCH "^src/([a-z_]+)/" ignored "${shown}")
  set(folder ${CMAKE_MATCH_1})
  if(NOT DEFINED quorin_above_${folder})
    continue()
  endif()
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][a-z_]+/")
  foreach(line ${lines})
    string(REGEX MATCH "include[ \t]*[<\"]([a-z_]+)/" ignored "${line}")
    set(used ${CMAKE_MATCH_1})
    list(FIND quorin_above_${folder} ${used} above)
    if(NOT above EQUAL -1)
      string(APPEND quorin_upward_includes "\n  ${shown}: ${line}   (src/${used} is above src/${folder})")
    endif()
  endforeach()
endforeach()
if(quorin_upward_includes)
  message(FATAL_ERROR "Includes run up the back end's layers:${quorin_upward_includes}")
endif()
