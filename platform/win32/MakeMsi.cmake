# Builds Koerper-<version>-x64.msi from Koerper.wxs with wixl (msitools).
# Run by CPack after its ZIP generator on the staged install tree, or as
#   cmake -DWIXL=… -DMSIBUILD=… -DWXS=… -DICON=… -DPROGRAM=Koerper.exe
#         -DVERSION=x.y.z -DOUTPUT=….msi -P MakeMsi.cmake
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
foreach(input IN ITEMS WIXL MSIBUILD WXS ICON PROGRAM VERSION OUTPUT)
  if(NOT ${input})
    message(FATAL_ERROR "MakeMsi.cmake: ${input} not given (wixl and msibuild: Debian's wixl and msitools)")
  endif()
endforeach()

# wixl takes the sources by paths relative to where it runs.
get_filename_component(work ${OUTPUT} DIRECTORY)
set(work ${work}/_msi-sources)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
file(COPY ${PROGRAM} ${ICON} DESTINATION ${work})
get_filename_component(icon_name ${ICON} NAME)
execute_process(
  COMMAND ${WIXL} --arch x64 -D Version=${VERSION} -D Program=Koerper.exe -D Icon=${icon_name}
          -o ${OUTPUT} ${WXS}
  WORKING_DIRECTORY ${work}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "wixl failed")
endif()
# wixl writes the summary's language as 1033 whatever the source says; the
# package is German.
execute_process(
  COMMAND ${MSIBUILD} ${OUTPUT} -s Koerper Koerper-Team "x64;1031"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "msibuild failed")
endif()
file(REMOVE_RECURSE ${work})
message(STATUS "MSI: ${OUTPUT}")
