# Cross build for 64-bit Windows with Debian's mingw-w64 POSIX-thread compilers.
# QUORVEX_QT_WINDOWS names the prefix of a static Qt for Windows (the last line that
# scripts/qt-windows prints); the host's Qt of the same version supplies moc, rcc and uic.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT QUORVEX_QT_WINDOWS AND DEFINED ENV{QUORVEX_QT_WINDOWS})
  set(QUORVEX_QT_WINDOWS "$ENV{QUORVEX_QT_WINDOWS}")
endif()
# try_compile projects read this file again and need the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVEX_QT_WINDOWS)

# The find root is the mingw sysroot plus the Windows Qt: nothing of the host's /usr is
# taken for the target by mistake.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${QUORVEX_QT_WINDOWS})
if(QUORVEX_QT_WINDOWS)
  list(PREPEND CMAKE_PREFIX_PATH ${QUORVEX_QT_WINDOWS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's host tools come from the host's Qt.
if(NOT QT_HOST_PATH)
  set(QT_HOST_PATH /usr)
endif()
if(NOT QT_HOST_PATH_CMAKE_DIR)
  file(GLOB _quorvex_host_info LIST_DIRECTORIES true "${QT_HOST_PATH}/lib/*/cmake/Qt6HostInfo")
  if(_quorvex_host_info)
    list(GET _quorvex_host_info 0 _quorvex_host_info)
    get_filename_component(QT_HOST_PATH_CMAKE_DIR "${_quorvex_host_info}" DIRECTORY)
  else()
    set(QT_HOST_PATH_CMAKE_DIR "${QT_HOST_PATH}/lib/cmake")
  endif()
endif()

# A build folder configured against another Qt prefix (another version or options) forgets
# the package folders it found there.
if(QUORVEX_QT_WINDOWS AND DEFINED CACHE{Qt6_DIR})
  string(FIND "$CACHE{Qt6_DIR}" "${QUORVEX_QT_WINDOWS}/" _quorvex_pos)
  if(NOT _quorvex_pos EQUAL 0)
    get_cmake_property(_quorvex_cache CACHE_VARIABLES)
    foreach(v IN LISTS _quorvex_cache)
      if(v MATCHES "^(Qt6|Wrap).*_DIR$")
        unset(${v} CACHE)
      endif()
    endforeach()
  endif()
endif()
