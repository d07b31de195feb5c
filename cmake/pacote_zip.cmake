# cmake -DPASTA=<program folder> -DLISTA=<member list> -DSAIDA=<zip> -P pacote_zip.cmake
# Writes the zip beside its final name, then renames it: a failed run leaves no half package.
file(STRINGS ${LISTA} membros)
get_filename_component(destino ${SAIDA} DIRECTORY)
file(MAKE_DIRECTORY ${destino})
set(tmp ${SAIDA}.tmp)
file(REMOVE ${tmp})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${tmp} --format=zip -- ${membros}
  WORKING_DIRECTORY ${PASTA} RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  file(REMOVE ${tmp})
  message(FATAL_ERROR "zip of ${PASTA} failed")
endif()
file(RENAME ${tmp} ${SAIDA})
