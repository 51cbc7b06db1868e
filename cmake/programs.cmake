# The programs of the set are the folders of programs/ that hold a main.cpp.
# Each folder holds all that is the program's own (programs/README.md), and
# every part of the build takes the list from here: EXERCISES_PROGRAMS, in
# the course's order that each folder's about.json gives, and for each
# program EXERCISES_STRUCTURE_<program>, the control structure it shows.

file(GLOB program_mains CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/programs/*/main.cpp)
set(ordered_programs)
foreach(main IN LISTS program_mains)
  get_filename_component(folder ${main} DIRECTORY)
  get_filename_component(program ${folder} NAME)
  # The name is a target, a file name and a C string all at once.
  if(NOT program MATCHES "^[a-z][a-z0-9_]*$")
    message(FATAL_ERROR "programs/${program}/: a program's name is made of small letters, digits and _, a letter first")
  endif()
  foreach(file IN ITEMS about.json dialogues.json ${program}.1)
    if(NOT EXISTS ${folder}/${file})
      message(FATAL_ERROR "programs/${program}/ has no ${file} (programs/README.md says what a program's folder holds)")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${folder}/about.json)
  file(READ ${folder}/about.json about)
  string(JSON structure ERROR_VARIABLE error GET "${about}" structure)
  if(error)
    message(FATAL_ERROR "programs/${program}/about.json: \"structure\" is missing: ${error}")
  endif()
  set(EXERCISES_STRUCTURE_${program} "${structure}")
  string(JSON order ERROR_VARIABLE error GET "${about}" order)
  if(error OR NOT order MATCHES "^[0-9]+$" OR order GREATER 999999)
    message(FATAL_ERROR "programs/${program}/about.json: \"order\" must be a whole number from 0 to 999999")
  endif()
  # Padded, so that the keys sort as numbers; a tie goes by name.
  string(LENGTH ${order} digits)
  math(EXPR padding "6 - ${digits}")
  string(REPEAT 0 ${padding} zeros)
  list(APPEND ordered_programs "${zeros}${order}:${program}")
endforeach()
if(NOT ordered_programs)
  message(FATAL_ERROR "programs/ holds no program (no programs/*/main.cpp)")
endif()
list(SORT ordered_programs)
list(TRANSFORM ordered_programs REPLACE "^[0-9]+:" "")
set(EXERCISES_PROGRAMS ${ordered_programs})

# The tables as they are installed, share/console-exercises/dialogues/
# <program>.json, in the build tree too: the checker finds them beside its
# bin/ in both.
set(EXERCISES_DIALOGUE_DIR ${PROJECT_BINARY_DIR}/share/console-exercises/dialogues)
foreach(program IN LISTS EXERCISES_PROGRAMS)
  configure_file(${PROJECT_SOURCE_DIR}/programs/${program}/dialogues.json
                 ${EXERCISES_DIALOGUE_DIR}/${program}.json COPYONLY)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/programs/README.md ${EXERCISES_DIALOGUE_DIR}/README.md COPYONLY)
# What ./run asks of a configured build: whether a program is one of its
# targets yet.
list(JOIN EXERCISES_PROGRAMS "\n" program_lines)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/programs.txt CONTENT "${program_lines}\n")
