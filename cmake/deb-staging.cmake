# CPack runs this on the staged tree of the Debian package, to give that
# tree what Debian policy asks of a package: manual pages compressed with
# gzip -9n and the licence as its copyright file.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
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
