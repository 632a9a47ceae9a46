# Run by cpack on the packages it made. A .deb's members carry the mode of
# the files cpack wrote them from, which follows the umask; dpkg-deb writes
# rw-r--r-- whatever the umask, and so does this. Then the SHA-256 of each
# package, to compare with a rebuild (scripts/reproducible.sh).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    file(SIZE "${package}" total)
    set(header 8) # after "!<arch>\n"
    while(header LESS total)
      math(EXPR size_at "${header} + 48")
      file(READ "${package}" size OFFSET ${size_at} LIMIT 10)
      string(STRIP "${size}" size)
      math(EXPR mode_at "${header} + 40")
      execute_process(
        COMMAND sh -c "printf '100644  ' | dd of=\"$0\" bs=1 seek=$1 conv=notrunc status=none"
                "${package}" ${mode_at}
        COMMAND_ERROR_IS_FATAL ANY)
      math(EXPR header "${header} + 60 + ${size} + ${size} % 2")
    endwhile()
  endif()
  file(SHA256 "${package}" hash)
  get_filename_component(name "${package}" NAME)
  message(STATUS "SHA-256 ${hash}  ${name}")
endforeach()
