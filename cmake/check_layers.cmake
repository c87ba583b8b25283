# Checks that every file of a folder under SOURCE_DIR includes, from the other folders,
# only those its layer may use: the ones named after USES in its LAYERS entry and, through
# them, theirs. Linking catches a call into a folder a library does not link to only some
# of the time, and a header-only include never, so this check is what keeps the layers
# one-way.
#
#   cmake -DSOURCE_DIR=<dir> "-DLAYERS=<name>=<use>,<use> <name>= ..." -P check_layers.cmake
#
# Every folder under SOURCE_DIR must have an entry. Prints one line per offending include
# (or folder) and fails when there is any.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT LAYERS)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<dir> \"-DLAYERS=<name>=<uses> ...\" -P check_layers.cmake")
endif()
string(REPLACE " " ";" LAYERS "${LAYERS}")
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(names)
foreach(entry IN LISTS LAYERS)
  if(NOT entry MATCHES "^([a-z_]+)=([a-z_,]*)$")
    message(FATAL_ERROR "malformed layer entry '${entry}'")
  endif()
  set(name ${CMAKE_MATCH_1})
  string(REPLACE "," ";" uses "${CMAKE_MATCH_2}")
  list(APPEND names ${name})
  set(uses_${name} ${uses})
endforeach()

# A layer may use what its uses may use: the closure of the declared edges. A use that is
# no layer at all is an error of the table itself.
foreach(name IN LISTS names)
  set(reach)
  set(pending ${uses_${name}})
  while(pending)
    list(POP_FRONT pending next)
    if(NOT next IN_LIST names)
      message(FATAL_ERROR "layer '${name}' uses '${next}', which is not a layer")
    endif()
    if(NOT next IN_LIST reach)
      list(APPEND reach ${next})
      list(APPEND pending ${uses_${next}})
    endif()
  endwhile()
  if(name IN_LIST reach)
    message(FATAL_ERROR "layer '${name}' uses itself through '${uses_${name}}': the layers form a cycle")
  endif()
  list(SORT reach)
  set(reach_${name} ${reach})
endforeach()

set(faults 0)
file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
    continue()
  endif()
  if(NOT folder IN_LIST names)
    message("${folder}/: a folder with no layer; give it one and say what it may use")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cc
       ${SOURCE_DIR}/${folder}/*.def)
  list(SORT files)
  foreach(file IN LISTS files)
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "#[ \t]*include[ \t]*\"([^\"/]+)/([^\"]*)\"")
        continue()
      endif()
      set(target ${CMAKE_MATCH_1})
      if(target STREQUAL folder OR target IN_LIST reach_${folder} OR NOT target IN_LIST names)
        continue()
      endif()
      string(REPLACE ";" ", " allowed "${reach_${folder}}")
      if(allowed)
        set(allowed "only ${allowed}")
      else()
        set(allowed "no other folder")
      endif()
      message("${file}: includes \"${CMAKE_MATCH_1}/${CMAKE_MATCH_2}\", but ${folder} may include ${allowed}")
      math(EXPR faults "${faults} + 1")
    endforeach()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} fault(s) against the layers")
endif()
message("layers: every include goes down")
