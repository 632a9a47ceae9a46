# Builds Koerper-<version>-x64.msi from Koerper.wxs with wixl (msitools).
# Run by CPack after its ZIP generator on the staged install tree, or as
#   cmake -DWIXL=… -DMSIBUILD=… -DWXS=… -DICON=… -DPROGRAM=Koerper.exe
#         -DVERSION=x.y.z -DOUTPUT=….msi [-DPYTHON=…] -P MakeMsi.cmake
# The same inputs give the same bytes: the product code follows from the
# upgrade code and the version, the package code from the package's inputs,
# and the dates (summary, cabinet) are SOURCE_DATE_EPOCH where it is set.
if(CPACK_GENERATOR)
  # After CPack's ZIP generator, from the files it staged, into the folder
  # where the installer and the ZIP go.
  if(NOT CPACK_GENERATOR STREQUAL "ZIP")
    return()
  endif()
  set(WIXL ${CPACK_KOERPER_WIXL})
  set(MSIBUILD ${CPACK_KOERPER_MSIBUILD})
  set(WXS ${CPACK_KOERPER_WXS})
  set(ICON ${CPACK_KOERPER_ICON})
  set(PROGRAM ${CPACK_TEMPORARY_DIRECTORY}/Koerper.exe)
  set(VERSION ${CPACK_PACKAGE_VERSION})
  set(OUTPUT ${CPACK_PACKAGE_DIRECTORY}/Koerper-${CPACK_PACKAGE_VERSION}-x64.msi)
endif()
if(NOT PYTHON)
  # The Python that has libmsi's bindings (not every python3 on PATH has).
  function(koerper_has_libmsi result candidate)
    execute_process(
      COMMAND ${candidate} -c "import gi; gi.require_version('Libmsi', '1.0')"
      RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    if(failed)
      set(${result} FALSE PARENT_SCOPE)
    endif()
  endfunction()
  find_program(PYTHON NAMES python3 VALIDATOR koerper_has_libmsi)
endif()
foreach(input IN ITEMS WIXL MSIBUILD WXS ICON PROGRAM VERSION OUTPUT PYTHON)
  if(NOT ${input})
    message(FATAL_ERROR "MakeMsi.cmake: ${input} not given or found (wixl, msibuild and "
                        "libmsi for Python: Debian's wixl, msitools, gir1.2-libmsi-1.0, python3-gi)")
  endif()
endforeach()

# A new product code for every version, so that MajorUpgrade replaces the
# older one, yet the same for every build of a version: a name-based UUID
# (version 5) in the upgrade code's namespace. The package code names these
# very bytes: one from the product code and the package's inputs.
file(READ ${WXS} wxs)
if(NOT wxs MATCHES "UpgradeCode=\"([0-9A-Fa-f-]+)\"")
  message(FATAL_ERROR "MakeMsi.cmake: no UpgradeCode in ${WXS}")
endif()
string(UUID product_code NAMESPACE ${CMAKE_MATCH_1} NAME "Koerper ${VERSION} x64" TYPE SHA1 UPPER)
execute_process(COMMAND ${WIXL} --version OUTPUT_VARIABLE wixl_version
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(inputs "wixl ${wixl_version}")
foreach(input IN ITEMS WXS ICON PROGRAM)
  file(SHA256 ${${input}} hash)
  string(APPEND inputs " ${hash}")
endforeach()
string(UUID package_code NAMESPACE ${product_code} NAME "${inputs}" TYPE SHA1 UPPER)

# wixl takes the sources by paths relative to where it runs.
get_filename_component(work ${OUTPUT} DIRECTORY)
set(work ${work}/_msi-sources)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
file(COPY ${PROGRAM} ${ICON} DESTINATION ${work})
get_filename_component(icon_name ${ICON} NAME)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  # The cabinet keeps the program's date.
  execute_process(COMMAND touch -d @$ENV{SOURCE_DATE_EPOCH} ${work}/Koerper.exe
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(
  COMMAND ${WIXL} --arch x64 -D Version=${VERSION} -D ProductCode=${product_code}
          -D Program=Koerper.exe -D Icon=${icon_name} -o ${OUTPUT} ${WXS}
  WORKING_DIRECTORY ${work}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "wixl failed")
endif()
# wixl writes the summary's language as 1033 whatever the source says (the
# package is German), and a random package code.
execute_process(
  COMMAND ${MSIBUILD} ${OUTPUT} -s Koerper Koerper-Team "x64;1031" "{${package_code}}"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "msibuild failed")
endif()
# wixl dates the summary to the time it runs.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  get_filename_component(here ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
  execute_process(COMMAND ${PYTHON} ${here}/SetMsiDates.py ${OUTPUT} $ENV{SOURCE_DATE_EPOCH}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "SetMsiDates.py failed")
  endif()
endif()
file(REMOVE_RECURSE ${work})
file(SHA256 ${OUTPUT} hash)
get_filename_component(name ${OUTPUT} NAME)
message(STATUS "MSI: ${OUTPUT}")
message(STATUS "SHA-256 ${hash}  ${name}")
