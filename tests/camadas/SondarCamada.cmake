# Compila a sonda de uma camada e passa só quando o compilador diz que não achou
# o cabeçalho da camada de cima: qualquer outra falha (um erro de sintaxe, um
# alvo que não existe) não prova nada.
# Uso: cmake -DBUILD=pasta -DALVO=sonda -DCABECALHO=caminho/do.h -P SondarCamada.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C LANG=C
                        ${CMAKE_COMMAND} --build ${BUILD} --target ${ALVO}
                RESULT_VARIABLE resultado OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
if(resultado EQUAL 0)
  message(FATAL_ERROR "${ALVO} compilou: ${CABECALHO} foi achado de uma camada de baixo")
endif()
string(FIND "${saida}" "${CABECALHO}: No such file or directory" achou)
if(achou EQUAL -1)
  message(FATAL_ERROR "${ALVO} falhou por outro motivo:\n${saida}")
endif()
