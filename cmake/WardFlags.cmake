# One interface target carries the compile flags every target of the project shares.
add_library(ward_flags INTERFACE)
target_compile_options(ward_flags INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(ward_flags INTERFACE QT_NO_FOREACH)
if(WARD_WERROR)
  target_compile_options(ward_flags INTERFACE -Werror)
endif()

# ward_library(NAME <target> DIR <folder> LIBS <deps...>): a static library of every source in a folder.
function(ward_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.h)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ward_flags ${ARG_LIBS})
endfunction()
