# Library edges that the build enforces.
#
# No target exports the source root. Each library exports only its own
# headers: the folder ${CMAKE_BINARY_DIR}/include/<target>/ holds a link named
# after the source folder (engine -> <source>/engine), or a folder of links to
# chosen headers, and is the target's only public include folder. A file sees
# "engine/x.h" only when its target links the library that exports it, so an
# include that skips a layer fails to compile.

# trelvo_export_headers(<target> <folder> [HEADERS <file>...] [FROM <dir>])
#   Exports <folder> ("engine") as seen by includes: the whole folder, or only
#   the HEADERS named. FROM is the folder on disk (default: <source>/<folder>).
function(trelvo_export_headers target folder)
  cmake_parse_arguments(E "" "FROM" "HEADERS" ${ARGN})
  if(NOT E_FROM)
    set(E_FROM ${CMAKE_SOURCE_DIR}/${folder})
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  # Only links live here: removing never reaches into the source tree.
  file(REMOVE_RECURSE ${root}/${folder})
  if(E_HEADERS)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header ${E_HEADERS})
      file(CREATE_LINK ${E_FROM}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endforeach()
  else()
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${E_FROM} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# trelvo_library(<name> <STATIC|SHARED|INTERFACE> FOLDER <folder>
#                [SOURCES <file>...] [HEADERS <file>...]
#                [PUBLIC <target>...] [PRIVATE <target>...])
#   A library of the source folder <folder>: SOURCES (default: every .cpp in
#   it; relative names are taken in the folder), its headers exported as by
#   trelvo_export_headers (HEADERS: only those), and the libraries it links.
#   What it links is all it may include beyond its own headers: PUBLIC when
#   its headers include them, PRIVATE when only its sources do.
function(trelvo_library name type)
  cmake_parse_arguments(L "" "FOLDER" "SOURCES;HEADERS;PUBLIC;PRIVATE" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/${L_FOLDER})
  if(type STREQUAL "INTERFACE")
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${L_PUBLIC})
  else()
    if(NOT L_SOURCES)
      file(GLOB L_SOURCES CONFIGURE_DEPENDS ${dir}/*.cpp)
    endif()
    list(TRANSFORM L_SOURCES PREPEND ${dir}/ REGEX "^[^/]")
    add_library(${name} ${type} ${L_SOURCES})
    target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  endif()
  if(L_HEADERS)
    trelvo_export_headers(${name} ${L_FOLDER} HEADERS ${L_HEADERS})
  else()
    trelvo_export_headers(${name} ${L_FOLDER})
  endif()
endfunction()
