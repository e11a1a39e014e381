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

# Debian's hardening, as dpkg-buildflags states it for this machine (stack protector, FORTIFY,
# format checks, relro and immediate binding; gcc builds position-independent executables by
# default there). Optimisation, debug information and path maps stay the build type's business.
find_program(WARD_DPKG_BUILDFLAGS dpkg-buildflags)
if(WARD_DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${WARD_DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-g$|^-O|prefix-map=|^-fPIE$|^-pie$")
    set(ward_hardening_${kind} ${flags})
  endforeach()
  # FORTIFY needs the optimiser; an unoptimised debugging build leaves it out.
  list(TRANSFORM ward_hardening_CPPFLAGS REPLACE "^(-D_FORTIFY_SOURCE=.*)$" "$<$<NOT:$<CONFIG:Debug>>:\\1>")
  target_compile_options(ward_flags INTERFACE ${ward_hardening_CPPFLAGS} ${ward_hardening_CXXFLAGS})
  target_link_options(ward_flags INTERFACE ${ward_hardening_LDFLAGS})
endif()
