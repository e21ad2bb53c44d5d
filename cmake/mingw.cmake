# Compilação para Windows a partir do Debian (mingw-w64, threads POSIX).
# ZELQ_ARQUITETURA_WINDOWS: i686 (o padrão: o que roda na frente de caixa e carrega
# a PcScale.dll de 32 bits) ou x86_64 (para testar no Wine de máquinas sem 32 bits).
set(CMAKE_SYSTEM_NAME Windows)
if(NOT ZELQ_ARQUITETURA_WINDOWS)
  set(ZELQ_ARQUITETURA_WINDOWS i686)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZELQ_ARQUITETURA_WINDOWS)
set(CMAKE_SYSTEM_PROCESSOR ${ZELQ_ARQUITETURA_WINDOWS})
set(_triplo ${ZELQ_ARQUITETURA_WINDOWS}-w64-mingw32)
set(CMAKE_C_COMPILER ${_triplo}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triplo}-g++-posix)
set(CMAKE_RC_COMPILER ${_triplo}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_triplo})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
