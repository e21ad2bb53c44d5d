# Gera o Pagina.cpp com os arquivos da página como literais crus do C++.
# -DSAIDA=arquivo.cpp -DPASTA=loja/pagina
set(arquivos
  "/|text/html%|index.html"
  "/loja.css|text/css%|loja.css"
  "/loja.js|text/javascript%|loja.js"
  "/icone.svg|image/svg+xml|icone.svg"
  "/favicon.ico|image/svg+xml|icone.svg")
set(texto "// Gerado por loja/Embutir.cmake: não editar.\n#include \"loja/Pagina.h\"\n\nnamespace zelq {\n\nconst std::vector<TArquivoDaPagina>& ArquivosDaPagina() {\n    static const std::vector<TArquivoDaPagina> arquivos = {\n")
foreach(linha IN LISTS arquivos)
  string(REPLACE "|" ";" partes "${linha}")
  list(GET partes 0 caminho)
  list(GET partes 1 tipo)
  # "%" é o "; charset=utf-8" (um ";" partiria a lista do CMake).
  string(REPLACE "%" "; charset=utf-8" tipo "${tipo}")
  list(GET partes 2 nome)
  file(READ ${PASTA}/${nome} conteudo)
  if(conteudo MATCHES "\\)zelq\"")
    message(FATAL_ERROR "${nome} tem o delimitador )zelq\"")
  endif()
  string(APPEND texto "        {\"${caminho}\", \"${tipo}\", R\"zelq(${conteudo})zelq\"},\n")
endforeach()
string(APPEND texto "    };\n    return arquivos;\n}\n\n} // namespace zelq\n")
file(WRITE ${SAIDA} "${texto}")
