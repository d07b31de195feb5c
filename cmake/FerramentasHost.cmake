# Programs that run during the build (generators of the icon and other shipped files).
# A cross build cannot run what it compiles: it builds them in a host tree of this same
# source, <build>/host, and runs them from there. Define a tool's target only when not
# cross-compiling, then declare it with quorvex_ferramenta_host(<name>); custom commands
# name it in COMMAND and DEPENDS in both kinds of build.
include_guard(GLOBAL)

if(NOT CMAKE_CROSSCOMPILING)
  add_custom_target(ferramentas_host)
endif()

function(quorvex_ferramenta_host nome)
  if(CMAKE_CROSSCOMPILING)
    set(exe ${CMAKE_BINARY_DIR}/host/tools/${nome}${CMAKE_HOST_EXECUTABLE_SUFFIX})
    add_executable(${nome} IMPORTED GLOBAL)
    set_target_properties(${nome} PROPERTIES IMPORTED_LOCATION ${exe})
    set_property(GLOBAL APPEND PROPERTY QUORVEX_FERRAMENTAS_HOST ${exe})
  else()
    set_target_properties(${nome} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
    add_dependencies(ferramentas_host ${nome})
  endif()
endfunction()

# The host tree: configured once, brought up to date at every build; the tools are its
# byproducts, so whatever runs them waits for them and reruns when they change.
function(_quorvex_ferramentas_host_arvore)
  get_property(exes GLOBAL PROPERTY QUORVEX_FERRAMENTAS_HOST)
  if(NOT exes)
    return()
  endif()
  include(ExternalProject)
  ExternalProject_Add(ferramentas_host
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/host
    PREFIX ${CMAKE_BINARY_DIR}/host-ep
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ferramentas_host
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${exes}
    INSTALL_COMMAND "")
endfunction()
if(CMAKE_CROSSCOMPILING)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _quorvex_ferramentas_host_arvore)
endif()
