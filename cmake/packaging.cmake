# Install rules, manual pages and the Debian package.

include(GNUInstallDirs)

set(EXERCISES_PACKAGE console-exercises)
# The documentation directory carries the package's name, not the CMake
# project's, unless one is given on the command line.
if("$CACHE{CMAKE_INSTALL_DOCDIR}" STREQUAL "")
  set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${EXERCISES_PACKAGE})
endif()

install(TARGETS ${EXERCISES_PROGRAMS} ${EXERCISES_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Each program's page is in its folder, each tool's in its own.
foreach(program IN LISTS EXERCISES_PROGRAMS)
  install(FILES ${PROJECT_SOURCE_DIR}/programs/${program}/${program}.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
foreach(tool IN LISTS EXERCISES_TOOLS)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/${tool}/${tool}.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Where the README's links lead.
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What a course's assignment repository copies to grade each push, and a
# teacher's own exercise, start to end.
if(TARGET exercise-check)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/exercise-check/classroom-workflow.yml
          ${PROJECT_SOURCE_DIR}/tools/exercise-check/your-own-exercise.md
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
# The dialogue tables are what exercise-check finds beside its bin/; the
# build tree holds the same files (cmake/programs.cmake).
install(DIRECTORY ${EXERCISES_DIALOGUE_DIR}/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/${EXERCISES_PACKAGE}/dialogues)

set(CPACK_PACKAGE_NAME ${EXERCISES_PACKAGE})
set(CPACK_PACKAGE_VENDOR "The console-exercises developers")
if(NOT CPACK_PACKAGE_CONTACT)
  set(CPACK_PACKAGE_CONTACT "The console-exercises developers <console-exercises@example.org>")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# What each program shows, from its folder: "quadcalc shows a two-way test,
# shapecalc a chain of tests, ... and countup a loop tested before each pass."
set(shows)
list(LENGTH EXERCISES_PROGRAMS count)
set(index 0)
foreach(program IN LISTS EXERCISES_PROGRAMS)
  math(EXPR index "${index} + 1")
  if(index EQUAL 1)
    set(shows "${program} shows ${EXERCISES_STRUCTURE_${program}}")
  elseif(index EQUAL count)
    string(APPEND shows " and ${program} ${EXERCISES_STRUCTURE_${program}}")
  else()
    string(APPEND shows ", ${program} ${EXERCISES_STRUCTURE_${program}}")
  endif()
endforeach()
# In lines of at most 72 characters, as Debian's tools show a description.
set(words "Small interactive programs, each holding one short dialogue at a text console: it asks for a letter or a few numbers, chooses with one control structure what to compute, and writes the results. ${shows}.")
string(REPLACE " " ";" words "${words}")
set(description)
set(line)
foreach(word IN LISTS words)
  string(LENGTH "${line} ${word}" width)
  if(line AND width GREATER 72)
    string(APPEND description "${line}\n")
    set(line ${word})
  elseif(line)
    string(APPEND line " ${word}")
  else()
    set(line ${word})
  endif()
endforeach()
set(CPACK_PACKAGE_DESCRIPTION "${description}${line}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-staging.cmake)
set(CPACK_EXERCISES_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_EXERCISES_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_EXERCISES_STATIC ${EXERCISES_STATIC})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# exercise-check runs each case in a sandbox that bwrap makes.  Static
# programs depend on nothing else; dynamic ones get the rest of their
# Depends from dpkg-shlibdeps (Debian package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_DEPENDS bubblewrap)
if(NOT EXERCISES_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
