# The s390x cross build (scripts/build s390x): a big-endian machine whose plain char is
# unsigned and whose FPU fuses multiply-add unless told not to. Debian's cross g++
# builds the replay tool's closure statically, so that qemu-s390x-static runs it
# directly, without binfmt or a target root (docs/determinism.md).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
# A compiler cache speeds a rebuild where one is installed; a fresh machine has none.
find_program(VASK_CCACHE ccache)
if(VASK_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${VASK_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VASK_CCACHE})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x-static)
