# The Linux package pendral-quorvex, made by CPack's DEB generator from this build
# (cpack -G DEB in the build folder; `make deb` does it). Only the program and what the build
# ships beside it go in, under /usr/lib/pendral-quorvex; the launcher in /usr/bin sets
# PENDRAL_PACOTE=apt, which moves the data folder and the backups to the user's folders.
# Included at the end of the top CMakeLists.txt, so SHIPPED_OUT is complete.

set(QUORVEX_PACOTE pendral-quorvex)
set(QUORVEX_PASTA_LIB lib/${QUORVEX_PACOTE})
set(QUORVEX_LINUX ${CMAKE_SOURCE_DIR}/resources/linux)
set(QUORVEX_PACOTE_GERADO ${CMAKE_BINARY_DIR}/pacote-gerado)

# ---- desktop icons: drawn by the code that draws robot.ico and the executable's icon ----
add_executable(gerar_icone_png tools/gerar_icone_png.cpp)
target_link_libraries(gerar_icone_png PRIVATE icone_ferramenta Qt6::Gui)
set_target_properties(gerar_icone_png PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(QUORVEX_TAMANHOS_ICONE 16 24 32 48 64 128 256)
set(_png_args)
set(_png_out)
foreach(t ${QUORVEX_TAMANHOS_ICONE})
  set(out ${QUORVEX_PACOTE_GERADO}/icons/${t}x${t}/${QUORVEX_PACOTE}.png)
  list(APPEND _png_args ${t} ${out})
  list(APPEND _png_out ${out})
endforeach()
add_custom_command(OUTPUT ${_png_out}
  COMMAND gerar_icone_png ${_png_args}
  DEPENDS gerar_icone_png
  COMMENT "Drawing the desktop icons")
add_custom_target(icones_png ALL DEPENDS ${_png_out})

# ---- documents Debian expects: changelog and manual page compressed without a time stamp ----
find_program(GZIP_PROGRAMA gzip REQUIRED)
set(_doc_out)
foreach(par "changelog|changelog.gz" "pendral-quorvex.1|pendral-quorvex.1.gz")
  string(REPLACE "|" ";" par "${par}")
  list(GET par 0 fonte)
  list(GET par 1 alvo)
  set(out ${QUORVEX_PACOTE_GERADO}/${alvo})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORVEX_PACOTE_GERADO}
    COMMAND ${GZIP_PROGRAMA} -n -9 -c ${QUORVEX_LINUX}/${fonte} > ${out}
    DEPENDS ${QUORVEX_LINUX}/${fonte}
    VERBATIM)
  list(APPEND _doc_out ${out})
endforeach()
add_custom_target(docs_pacote ALL DEPENDS ${_doc_out})

# ---- what goes where ----
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Full RELRO (bind now), as Debian builds its programs.
target_link_options(quorvex PRIVATE LINKER:-z,now)
install(TARGETS quorvex RUNTIME DESTINATION ${QUORVEX_PASTA_LIB})
# Everything the build puts beside the program (catalogues, pictures, translations), at the same
# place relative to it. robot.ico is left out: the program writes it into the user's data folder.
foreach(f ${SHIPPED_OUT})
  file(RELATIVE_PATH rel ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} ${f})
  get_filename_component(nome ${rel} NAME)
  if(nome STREQUAL "robot.ico")
    continue()
  endif()
  get_filename_component(sub ${rel} DIRECTORY)
  install(FILES ${f} DESTINATION ${QUORVEX_PASTA_LIB}/${sub})
endforeach()
# The folders of shipped files as a whole too, for a file that reaches them by another step.
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/i18n ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/translations
  DESTINATION ${QUORVEX_PASTA_LIB} OPTIONAL)
install(PROGRAMS ${QUORVEX_LINUX}/pendral-quorvex DESTINATION bin)
install(FILES ${QUORVEX_LINUX}/pendral-quorvex.desktop DESTINATION share/applications)
foreach(t ${QUORVEX_TAMANHOS_ICONE})
  install(FILES ${QUORVEX_PACOTE_GERADO}/icons/${t}x${t}/${QUORVEX_PACOTE}.png
    DESTINATION share/icons/hicolor/${t}x${t}/apps)
endforeach()
install(FILES ${QUORVEX_LINUX}/copyright ${QUORVEX_PACOTE_GERADO}/changelog.gz
  DESTINATION share/doc/${QUORVEX_PACOTE})
install(FILES ${QUORVEX_PACOTE_GERADO}/pendral-quorvex.1.gz DESTINATION share/man/man1)

# ---- the package ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUORVEX_PACOTE})
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/pacote)
set(CPACK_PACKAGE_VENDOR "Pendral Zaduredor")
set(CPACK_PACKAGE_CONTACT "Pendral Zaduredor <quorvex@pendral-zaduredor.invalid>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The summary line, then the long description (CPack indents its lines).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "backup of industrial robot controllers over FTP
Quorvex copies the user device of each robot controller into a folder named
by the date and time of the run, several robots at a time, on demand or on a
schedule. It keeps robots in areas, renames a robot after the name its
controller reports, prunes old copies, scans the local network for
controllers and reads and writes robot list files.")
include(CPack)
