# Run by cpack on the installed files before it packs them: every file and
# folder dated to SOURCE_DATE_EPOCH (the installer keeps the dates of its
# files), and the permissions the same under any umask (folders and programs
# rwxr-xr-x, the rest rw-r--r--).
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}")
  return()
endif()
execute_process(COMMAND chmod -R u+rw,go=u-w "${CPACK_TEMPORARY_DIRECTORY}"
                COMMAND_ERROR_IS_FATAL ANY)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND find "${CPACK_TEMPORARY_DIRECTORY}" -exec
                          touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
# The program as packed (stripped where the package strips it).
file(GLOB_RECURSE programs RELATIVE "${CPACK_TEMPORARY_DIRECTORY}"
     "${CPACK_TEMPORARY_DIRECTORY}/Koerper" "${CPACK_TEMPORARY_DIRECTORY}/Koerper.exe")
foreach(program IN LISTS programs)
  file(SHA256 "${CPACK_TEMPORARY_DIRECTORY}/${program}" hash)
  message(STATUS "SHA-256 ${hash}  ${program}")
endforeach()
