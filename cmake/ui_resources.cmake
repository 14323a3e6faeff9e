# Writes the resource list of the front end's bundle: every file below UI_DIST, under its path
# there, into QRC. Run by the build after each bundle (cmake -P with -DUI_DIST=... -DQRC=...).
file(GLOB_RECURSE files RELATIVE ${UI_DIST} ${UI_DIST}/*)
list(SORT files)
set(text "<RCC>\n  <qresource prefix=\"/ui\">\n")
foreach(file ${files})
  string(APPEND text "    <file alias=\"${file}\">${UI_DIST}/${file}</file>\n")
endforeach()
string(APPEND text "  </qresource>\n</RCC>\n")
file(WRITE ${QRC} "${text}")
