# Installs the build into a scratch prefix and checks that the files sit where desktops
# and package tools look for them, that the installed program tells its version without
# a display, and that it keeps its own files in the user's data folder although its
# bin/ is writable here.
# cmake -DBUILD_DIR=... -DSTAGE=... -DAPP_ID=... -DVERSION=... -P check_install.cmake
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

set(desktop share/applications/${APP_ID}.desktop)
foreach(f bin/tolvane bin/tolvane-collector bin/tolvane-simserver ${desktop}
    lib/systemd/system/tolvane-collector.service etc/tolvane/collector.ini
    share/icons/hicolor/scalable/apps/${APP_ID}.svg share/metainfo/${APP_ID}.metainfo.xml)
  if(NOT EXISTS ${STAGE}/${f})
    message(SEND_ERROR "not installed: ${f}")
  endif()
endforeach()

# Every command of the entry starts an installed program; the icon is the installed one.
file(STRINGS ${STAGE}/${desktop} execs REGEX "^Exec=")
foreach(line IN LISTS execs)
  string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" program "${line}")
  if(NOT EXISTS ${STAGE}/bin/${program})
    message(SEND_ERROR "${line}: no ${program} in bin/")
  endif()
endforeach()
file(STRINGS ${STAGE}/${desktop} icon REGEX "^Icon=")
if(NOT icon STREQUAL "Icon=${APP_ID}")
  message(SEND_ERROR "${desktop}: ${icon}, expected Icon=${APP_ID}")
endif()

execute_process(COMMAND ${STAGE}/bin/tolvane --version
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "Tolvane ${VERSION}\n")
  message(SEND_ERROR "tolvane --version: exit ${rc}, printed '${out}' '${err}'")
endif()

execute_process(COMMAND ${STAGE}/bin/tolvane-collector --version
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "tolvane-collector ${VERSION}\n")
  message(SEND_ERROR "tolvane-collector --version: exit ${rc}, printed '${out}' '${err}'")
endif()

# A short demo run: its history and settings go to the user's data folder, never bin/.
set(ENV{HOME} ${STAGE}/home)
unset(ENV{XDG_DATA_HOME})
set(ENV{QT_QPA_PLATFORM} offscreen)
file(MAKE_DIRECTORY ${STAGE}/home)
execute_process(COMMAND ${STAGE}/bin/tolvane --demo --screenshot ${STAGE}/demo.png --delay 1000
  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET TIMEOUT 60)
if(NOT rc EQUAL 0 OR NOT EXISTS ${STAGE}/demo.png)
  message(SEND_ERROR "tolvane --demo --screenshot: exit ${rc}")
endif()
if(NOT EXISTS ${STAGE}/home/.local/share/Tolvane/Tolvane.db)
  message(SEND_ERROR "no Tolvane.db in the user's data folder")
endif()
file(GLOB in_bin ${STAGE}/bin/Tolvane*)
if(in_bin)
  message(SEND_ERROR "the installed program wrote into bin/: ${in_bin}")
endif()
