# The same commit gives the same bytes, wherever and whenever it is built
# and under any umask: no build folder in the objects, no clock in the
# Windows headers, and every packaged file dated to SOURCE_DATE_EPOCH (as
# set, else the time of the last commit) with the usual permissions.

# Paths in debug information and __FILE__ relative to the source folder (the
# presets' build folders lie inside it).
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>")
if(WIN32)
  # The PE header's time stamp would be the link time.
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# CPack reads the date when it packs, not when the build was configured, so
# a later commit in the same build folder is dated right.
find_package(Git QUIET)
set(KOERPER_GIT "${GIT_EXECUTABLE}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/CPackReproducible.cmake.in
               ${PROJECT_BINARY_DIR}/CPackReproducible.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackReproducible.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/NormalizeStaging.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackagesMade.cmake)
