# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix threads) against the SDK
# that scripts/windows-sdk.sh builds. The SDK's folder comes from VELM_WINDOWS_SDK (the
# variable or the environment), else ~/.cache/velm-windows-sdk.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELM_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELM_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELM_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VELM_MINGW}-windres)
set(CMAKE_AR /usr/bin/${VELM_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${VELM_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT VELM_WINDOWS_SDK)
    if(DEFINED ENV{VELM_WINDOWS_SDK})
        set(VELM_WINDOWS_SDK $ENV{VELM_WINDOWS_SDK})
    else()
        set(VELM_WINDOWS_SDK $ENV{HOME}/.cache/velm-windows-sdk)
    endif()
endif()
# try_compile projects see only what is passed on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELM_WINDOWS_SDK)
set(VELM_WINDOWS_ROOT ${VELM_WINDOWS_SDK}/root)

# Headers and libraries from the cross sysroot and the SDK only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VELM_MINGW} ${VELM_WINDOWS_ROOT})
set(CMAKE_PREFIX_PATH ${VELM_WINDOWS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the SDK's libraries, never the host's.
set(PKG_CONFIG_EXECUTABLE /usr/bin/pkg-config CACHE FILEPATH "")
set(ENV{PKG_CONFIG_LIBDIR} ${VELM_WINDOWS_ROOT}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Test programs built here run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
