# The page's script from its parts, in order, as the one classic script the
# page loads.
#   cmake -DOUTPUT=page.js "-DPARTS=a.js;b.js" -P Join.cmake
set(script "// Written at build time from platform/web/page/.\n'use strict';\n")
foreach(part IN LISTS PARTS)
  file(READ ${part} text)
  string(APPEND script "\n${text}")
endforeach()
file(WRITE ${OUTPUT} "${script}")
