# Run by cpack on the packages it made. A .deb's Installed-Size is counted
# again from its files, and its members get the modes dpkg-deb gives them.
# Then the SHA-256 of each package, to compare with a rebuild
# (scripts/reproducible.sh).

# CPack adds up the sizes of the staged files and folders, and a folder's
# size is what its file system says (4096 bytes on ext4, less on tmpfs).
# dpkg-gencontrol counts each file's size in KiB rounded up, a hard link
# once, and 1 KiB for each folder (the package's own folder included) and
# symbolic link; so does this, from the package's file list.
function(koerper_installed_size deb result)
  execute_process(COMMAND dpkg-deb --fsys-tarfile ${deb}
                  COMMAND tar -tv --numeric-owner
                  OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
  set(kib 1)
  string(REPLACE "\n" ";" listing "${listing}")
  foreach(entry IN LISTS listing)
    if(entry MATCHES "^-[^ ]+ +[^ ]+ +([0-9]+) ")
      math(EXPR kib "${kib} + (${CMAKE_MATCH_1} + 1023) / 1024")
    elseif(entry MATCHES "^[^h]")
      math(EXPR kib "${kib} + 1")
    endif()
  endforeach()
  set(${result} ${kib} PARENT_SCOPE)
endfunction()

# Where the member of an ar archive whose header is at the given offset ends.
function(koerper_member_end archive at result)
  math(EXPR size_at "${at} + 48")
  file(READ ${archive} size OFFSET ${size_at} LIMIT 10)
  string(STRIP "${size}" size)
  math(EXPR end "${at} + 60 + ${size} + ${size} % 2")
  set(${result} ${end} PARENT_SCOPE)
endfunction()

# The control member again, with the given Installed-Size, made as CPack
# makes it (GNU tar, root's, rw-r--r--, the files' dates) and put in place
# of the old one.
function(koerper_set_installed_size deb kib)
  set(work ${deb}.control)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  execute_process(COMMAND dpkg-deb --ctrl-tarfile ${deb}
                  COMMAND tar -x -C ${work} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb --ctrl-tarfile ${deb} COMMAND tar -t
                  OUTPUT_VARIABLE members OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" members "${members}")
  file(READ ${work}/control control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n"
         control "${control}")
  file(WRITE ${work}/control "${control}")
  list(GET members 0 first)
  execute_process(COMMAND touch -r ${work}/${first} ${work}/control COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND tar --format=gnu --owner=root:0 --group=root:0 --mode=0644
                          -b 8 -c -C ${work} ${members}
                  COMMAND gzip -9n
                  OUTPUT_FILE ${work}.tar.gz COMMAND_ERROR_IS_FATAL ANY)
  # The ar archive: the header, debian-binary, control.tar.gz, data.tar.*;
  # the new member keeps the old one's name, date, owner and mode.
  koerper_member_end(${deb} 8 control_at) # debian-binary, after "!<arch>\n"
  koerper_member_end(${deb} ${control_at} data_at)
  file(SIZE ${work}.tar.gz new_size)
  execute_process(
    COMMAND sh -c [=[
      { head -c $(($2 + 48)) "$0"; printf '%-10s`\n' "$4"; cat "$1"
        [ $(($4 % 2)) -eq 0 ] || printf '\n'; tail -c +$(($3 + 1)) "$0"; } >"$0.new" &&
      mv "$0.new" "$0"]=] ${deb} ${work}.tar.gz ${control_at} ${data_at} ${new_size}
    COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${work} ${work}.tar.gz)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    koerper_installed_size(${package} kib)
    execute_process(COMMAND dpkg-deb --field ${package} Installed-Size
                    OUTPUT_VARIABLE stated OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    if(NOT stated STREQUAL kib)
      koerper_set_installed_size(${package} ${kib})
    endif()
    # A member carries the mode of the file cpack wrote it from, which
    # follows the umask; dpkg-deb writes rw-r--r-- whatever the umask.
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
