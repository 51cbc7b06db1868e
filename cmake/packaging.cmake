# Install rules, man pages and the Debian package.

# CPack includes this file once more, on the staged tree of the Debian
# package, to give that tree what Debian policy asks of a package: manual
# pages compressed with gzip -9n and the licence as its copyright file.
if(CPACK_TEMPORARY_INSTALL_DIRECTORY)
  if(CPACK_GENERATOR STREQUAL "DEB")
    set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
    find_program(GZIP gzip REQUIRED)
    file(GLOB pages ${root}/${CPACK_EXERCISES_MANDIR}/man1/*.1)
    foreach(page IN LISTS pages)
      execute_process(COMMAND ${GZIP} -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    file(COPY_FILE ${root}/${CPACK_EXERCISES_DOCDIR}/LICENSE
         ${root}/${CPACK_EXERCISES_DOCDIR}/copyright)
    if(CPACK_EXERCISES_STATIC)
      # Static linking is the build's choice, not an oversight.
      file(WRITE ${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}
           "${CPACK_PACKAGE_NAME}: statically-linked-binary\n")
    endif()
  endif()
  return()
endif()

include(GNUInstallDirs)

set(EXERCISES_PACKAGE console-exercises)
# The documentation directory carries the package's name, not the CMake
# project's, unless one is given on the command line.
if("$CACHE{CMAKE_INSTALL_DOCDIR}" STREQUAL "")
  set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${EXERCISES_PACKAGE})
endif()

install(TARGETS ${EXERCISES_PROGRAMS} ${EXERCISES_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(program IN LISTS EXERCISES_PROGRAMS EXERCISES_TOOLS)
  set(page ${PROJECT_SOURCE_DIR}/man/${program}.1)
  # A program is not finished until it can be looked up with man.
  if(NOT EXISTS ${page})
    message(FATAL_ERROR "${program} has no manual page: write man/${program}.1")
  endif()
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The dialogue tables are what exercise-check finds beside its bin/.
file(GLOB dialogue_tables ${PROJECT_SOURCE_DIR}/dialogues/*.json)
install(FILES ${dialogue_tables} ${PROJECT_SOURCE_DIR}/dialogues/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/${EXERCISES_PACKAGE}/dialogues)

set(CPACK_PACKAGE_NAME ${EXERCISES_PACKAGE})
set(CPACK_PACKAGE_VENDOR "The console-exercises developers")
if(NOT CPACK_PACKAGE_CONTACT)
  set(CPACK_PACKAGE_CONTACT "The console-exercises developers <console-exercises@example.org>")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION [[
Seven small interactive programs, each holding one short dialogue at a
text console: it asks for a letter or a few numbers, chooses with one
control structure what to compute, and writes the results. quadcalc shows
a two-way test, shapecalc a chain of tests, factable nested counted loops,
gradecheck a compound condition with an early end, arithcalc a multi-way
branch, passmark a test that governs a single line and countup a loop
tested before each pass.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_FILE})
set(CPACK_EXERCISES_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_EXERCISES_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_EXERCISES_STATIC ${EXERCISES_STATIC})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Static programs depend on nothing; dynamic ones get their Depends from
# dpkg-shlibdeps (Debian package dpkg-dev).
if(NOT EXERCISES_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
