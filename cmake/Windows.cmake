# The Windows build (cross-compiled with cmake/mingw-w64.cmake against a static Qt).
include_guard(GLOBAL)

# Asio and nlohmann/json are header-only: copy just their headers from the host, so the
# host's whole include folder never reaches the Windows compiler.
function(quorvex_cabecalhos_host destino)
  find_path(QUORVEX_HOST_ASIO asio.hpp PATHS /usr/include /usr/local/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  find_path(QUORVEX_HOST_NLOHMANN nlohmann/json.hpp PATHS /usr/include /usr/local/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(COPY ${QUORVEX_HOST_ASIO}/asio.hpp ${QUORVEX_HOST_ASIO}/asio DESTINATION ${destino})
  file(COPY ${QUORVEX_HOST_NLOHMANN}/nlohmann DESTINATION ${destino})
  # The version macros moved out of json.hpp in 3.11.
  set(h ${destino}/nlohmann/detail/abi_macros.hpp)
  if(NOT EXISTS ${h})
    set(h ${destino}/nlohmann/json.hpp)
  endif()
  file(STRINGS ${h} v REGEX "#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR) +[0-9]+")
  string(REGEX REPLACE ".*MAJOR +([0-9]+).*MINOR +([0-9]+).*" "\\1.\\2" v "${v}")
  if(v VERSION_LESS 3.11)
    message(FATAL_ERROR "nlohmann/json ${v} found; 3.11 or later is needed")
  endif()
  if(NOT TARGET nlohmann_json::nlohmann_json)
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${destino})
  endif()
endfunction()

# A static Qt links only the plugins a program imports: the windows platform (offscreen for
# runs without a desktop), the Windows style, ICO files and Schannel for HTTPS.
function(quorvex_plugins_windows alvo)
  qt_import_plugins(${alvo}
    INCLUDE_BY_TYPE platforms Qt6::QWindowsIntegrationPlugin Qt6::QOffscreenIntegrationPlugin
    INCLUDE_BY_TYPE styles Qt6::QWindowsVistaStylePlugin
    INCLUDE_BY_TYPE imageformats Qt6::QICOPlugin
    INCLUDE_BY_TYPE tls Qt6::QSchannelBackendPlugin
    EXCLUDE_BY_TYPE generic)
endfunction()

# The portable package: quorvex.exe and every file shipped beside it, as they lie in the
# program folder. Called at the end of the top-level directory, so that files added to
# SHIPPED_OUT anywhere in it are in.
function(quorvex_pacote_windows)
  get_directory_property(shipped DIRECTORY ${CMAKE_SOURCE_DIR} DEFINITION SHIPPED_OUT)
  set(bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  set(membros quorvex.exe)
  foreach(f IN LISTS shipped)
    file(RELATIVE_PATH r ${bin} ${f})
    if(r MATCHES "^\\.\\./" OR IS_ABSOLUTE "${r}")
      message(FATAL_ERROR "shipped file outside the program folder: ${f}")
    endif()
    list(APPEND membros ${r})
  endforeach()
  list(SORT membros)
  list(REMOVE_DUPLICATES membros)
  list(JOIN membros "\n" texto)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/pacote_conteudo.txt CONTENT "${texto}\n" @ONLY)
  add_custom_command(OUTPUT ${QUORVEX_PACOTE}
    COMMAND ${CMAKE_COMMAND} -DPASTA=${bin} -DLISTA=${CMAKE_BINARY_DIR}/pacote_conteudo.txt
            -DSAIDA=${QUORVEX_PACOTE} -P ${CMAKE_SOURCE_DIR}/cmake/pacote_zip.cmake
    DEPENDS quorvex ${shipped} ${CMAKE_BINARY_DIR}/pacote_conteudo.txt ${CMAKE_SOURCE_DIR}/cmake/pacote_zip.cmake
    COMMENT "Packing ${QUORVEX_PACOTE}")
  add_custom_target(pacote_windows ALL DEPENDS ${QUORVEX_PACOTE})
endfunction()
