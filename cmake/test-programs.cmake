# EXERCISES_TEST_PROGRAM_DIR: where the tests start the programs from.

# Puts in `dir` one shell script per program that runs the program under the
# command given by the remaining arguments.
function(exercises_program_wrappers dir)
  set(command)
  foreach(word IN LISTS ARGN)
    string(APPEND command "\"${word}\" ")
  endforeach()
  foreach(program IN LISTS EXERCISES_PROGRAMS)
    file(CONFIGURE OUTPUT ${dir}/${program}.in CONTENT [[
#!/bin/sh
exec @command@"@EXERCISES_BIN_DIR@/@program@@CMAKE_EXECUTABLE_SUFFIX@" "$@"
]] @ONLY)
    file(COPY_FILE ${dir}/${program}.in ${dir}/${program} ONLY_IF_DIFFERENT)
    file(CHMOD ${dir}/${program} PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
endfunction()

# A test running under qemu-user can start a program of the build machine
# but not one of the target, which would take binfmt_misc (often missing on
# CI machines): each program is started through a script that hands it to
# the emulator.  Wine starts a Windows program by itself.
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR AND NOT WIN32)
  set(EXERCISES_TEST_PROGRAM_DIR ${PROJECT_BINARY_DIR}/emulated)
  exercises_program_wrappers(${EXERCISES_TEST_PROGRAM_DIR} ${CMAKE_CROSSCOMPILING_EMULATOR})
else()
  set(EXERCISES_TEST_PROGRAM_DIR ${EXERCISES_BIN_DIR})
endif()
