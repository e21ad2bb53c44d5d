# Um #include "../..." anda em volta das pastas de cada camada: nenhum no código.
# Uso: cmake -DRAIZ=pasta -P SemIncludeRelativo.cmake
file(GLOB_RECURSE fontes RELATIVE ${RAIZ}
     ${RAIZ}/app/* ${RAIZ}/scale/* ${RAIZ}/settings/* ${RAIZ}/protocol/* ${RAIZ}/device/*
     ${RAIZ}/platform/* ${RAIZ}/pcscale/* ${RAIZ}/servidor/* ${RAIZ}/tools/* ${RAIZ}/tests/*
     ${RAIZ}/bench/* ${RAIZ}/fuzz/*)
set(achados "")
foreach(fonte IN LISTS fontes)
  if(NOT fonte MATCHES "\\.(h|cpp)$")
    continue()
  endif()
  file(STRINGS ${RAIZ}/${fonte} linhas REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]\\.\\.?/")
  foreach(linha IN LISTS linhas)
    string(APPEND achados "${fonte}: ${linha}\n")
  endforeach()
endforeach()
if(NOT achados STREQUAL "")
  message(FATAL_ERROR "Includes relativos:\n${achados}")
endif()
