# FLTK 1.3 as the imported target Quorell::FLTK, and fontconfig, which the layer sets up itself.
# Debian's CMake package config for FLTK names the fluid executable, which lives in a package of
# its own, and fails when it is missing; the headers and the library are all the build needs, so
# look for those two directly.
find_path(QUORELL_FLTK_INCLUDE_DIR FL/Fl.H PATH_SUFFIXES fltk1.3)
find_library(QUORELL_FLTK_LIBRARY NAMES fltk fltk1.3)
# FindX11 offers Xft (which the layer asks once to read the screen's settings early) only where
# Freetype has been found, for the headers Xft's include.
find_package(Freetype REQUIRED)
find_package(X11 REQUIRED)
# The layer sets fontconfig up itself, and its tests look at what it set up: found here, at the
# top, so that every folder sees the target (FindX11 only finds it where Freetype is installed).
find_package(Fontconfig REQUIRED)
if(NOT TARGET X11::Xft)
  message(FATAL_ERROR "Xft was not found: install libxft-dev")
endif()
# The layer asks the server about the start's X extensions in one flight of requests, through
# the XCB connection beneath Xlib's display.
if(NOT TARGET X11::X11_xcb OR NOT TARGET X11::xcb)
  message(FATAL_ERROR "Xlib's XCB interface was not found: install libx11-xcb-dev")
endif()
if(NOT QUORELL_FLTK_INCLUDE_DIR OR NOT QUORELL_FLTK_LIBRARY)
  message(FATAL_ERROR "FLTK 1.3 was not found (FL/Fl.H and libfltk): install libfltk1.3-dev")
endif()
# A target whose property QUORELL_STATIC_TOOLKIT is true (the program: app/CMakeLists.txt) links
# FLTK's static library instead, with the X libraries that FLTK's shared library would have
# brought in. Of a start's few milliseconds before main, the dynamic loader spends a good part
# mapping and relocating FLTK's shared library and the C++ runtime it needs; statically linked,
# only the code the program uses is there, bound when it is linked. The X libraries stay shared
# (they follow the system's updates); so do the tests, which need no such start. A sanitizer's
# runtime wants the shared C++ runtime, so sanitized builds link everything shared.
find_library(QUORELL_FLTK_STATIC_LIBRARY NAMES libfltk.a)
set(QUORELL_LINKS_STATIC_TOOLKIT OFF)
if(QUORELL_STATIC_TOOLKIT AND NOT QUORELL_SANITIZE)
  if(QUORELL_FLTK_STATIC_LIBRARY AND TARGET X11::Xext AND TARGET X11::Xinerama
     AND TARGET X11::Xfixes AND TARGET X11::Xcursor AND TARGET X11::Xrender)
    set(QUORELL_LINKS_STATIC_TOOLKIT ON)
  else()
    message(STATUS "FLTK's static library or the X libraries it needs were not found "
                   "(libfltk1.3-dev, libxext-dev, libxinerama-dev, libxfixes-dev, "
                   "libxcursor-dev): the program links FLTK's shared library")
  endif()
endif()
if(NOT TARGET Quorell::FLTK)
  add_library(Quorell::FLTK INTERFACE IMPORTED)
  if(QUORELL_LINKS_STATIC_TOOLKIT)
    set(_static "$<BOOL:$<TARGET_PROPERTY:QUORELL_STATIC_TOOLKIT>>")
    set(_fltk_links
        "$<IF:${_static},${QUORELL_FLTK_STATIC_LIBRARY},${QUORELL_FLTK_LIBRARY}>"
        "$<${_static}:X11::Xext>" "$<${_static}:X11::Xinerama>" "$<${_static}:X11::Xfixes>"
        "$<${_static}:X11::Xcursor>" "$<${_static}:X11::Xrender>" "$<${_static}:X11::Xft>"
        "$<${_static}:Fontconfig::Fontconfig>" "$<${_static}:${CMAKE_DL_LIBS}>" X11::X11)
  else()
    set(_fltk_links "${QUORELL_FLTK_LIBRARY}" X11::X11)
  endif()
  set_target_properties(Quorell::FLTK PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${QUORELL_FLTK_INCLUDE_DIR}"
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${QUORELL_FLTK_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${_fltk_links}")
endif()
