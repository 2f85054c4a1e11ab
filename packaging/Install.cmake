# Installs a relocatable tree: the program in games/ (where Debian puts games), the game's assets in share/animal-puzzle/
# (found at run time from the program's own location, so any prefix works without flags), the
# desktop entry, the icons, the AppStream metainfo and the manual page.
if(NOT TARGET animal-puzzle)
  return()
endif()
include(GNUInstallDirs)

set(AP_APP_ID com.example.animalpuzzle)
set(AP_INSTALL_PROGRAMDIR games CACHE STRING "Folder of the installed program, under the prefix")
set(AP_DATA_DEST ${CMAKE_INSTALL_DATADIR}/animal-puzzle)
file(RELATIVE_PATH AP_ASSETS_FROM_PROGRAM /${AP_INSTALL_PROGRAMDIR} /${AP_DATA_DEST})
# The flags (shell/Flags.cpp) tell the version and find the installed assets.
target_compile_definitions(program_shell PRIVATE AP_VERSION="${PROJECT_VERSION}"
                           AP_ASSETS_FROM_PROGRAM="${AP_ASSETS_FROM_PROGRAM}")
if(EMSCRIPTEN)
  return()  # the browser build is served, not installed
endif()

install(TARGETS animal-puzzle RUNTIME DESTINATION ${AP_INSTALL_PROGRAMDIR})
# The generated folder less the contact sheets and the desktop files, which go elsewhere.
install(DIRECTORY ${CMAKE_BINARY_DIR}/assets/ DESTINATION ${AP_DATA_DEST}
        PATTERN _review EXCLUDE PATTERN _desktop EXCLUDE PATTERN .stamp EXCLUDE
        PATTERN *.tmp EXCLUDE)
install(DIRECTORY ${CMAKE_BINARY_DIR}/assets/_desktop/icons DESTINATION ${CMAKE_INSTALL_DATADIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${AP_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${CMAKE_SOURCE_DIR}/packaging/metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/${AP_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${AP_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual page is made from the program's own --help and --version, so it cannot drift.
find_program(AP_HELP2MAN help2man)
if(AP_HELP2MAN)
  set(AP_MANPAGE ${CMAKE_BINARY_DIR}/packaging/animal-puzzle.6)
  # Dated by the release, not by the day of the build, so every build writes the same page.
  execute_process(COMMAND date -u -d ${AP_RELEASE_DATE} +%s OUTPUT_VARIABLE AP_RELEASE_EPOCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  add_custom_command(
    OUTPUT ${AP_MANPAGE}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${AP_RELEASE_EPOCH} ${AP_HELP2MAN} --no-info --section=6 --name "an animal puzzle game for young children"
            --include ${CMAKE_SOURCE_DIR}/packaging/animal-puzzle.h2m --output ${AP_MANPAGE}
            $<TARGET_FILE:animal-puzzle>
    DEPENDS animal-puzzle ${CMAKE_SOURCE_DIR}/packaging/animal-puzzle.h2m
    COMMENT "Writing the manual page"
    VERBATIM)
  add_custom_target(manpage ALL DEPENDS ${AP_MANPAGE})
  install(FILES ${AP_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
else()
  message(STATUS "help2man not found: no manual page (tools/deps.sh installs it)")
endif()

# The .deb built, checked by lintian and the desktop validators, and run from an extracted tree.
if(AP_BUILD_TESTS AND CMAKE_BUILD_TYPE STREQUAL "Release" AND AP_SANITIZE STREQUAL "")
  add_test(NAME package.deb COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/package/test_package.py)
  set_tests_properties(package.deb PROPERTIES TIMEOUT 900 ENVIRONMENT "AP_BUILD_DIR=${CMAKE_BINARY_DIR}")
endif()
