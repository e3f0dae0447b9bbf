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
if(NOT QUORELL_FLTK_INCLUDE_DIR OR NOT QUORELL_FLTK_LIBRARY)
  message(FATAL_ERROR "FLTK 1.3 was not found (FL/Fl.H and libfltk): install libfltk1.3-dev")
endif()
if(NOT TARGET Quorell::FLTK)
  add_library(Quorell::FLTK INTERFACE IMPORTED)
  set_target_properties(Quorell::FLTK PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${QUORELL_FLTK_INCLUDE_DIR}"
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${QUORELL_FLTK_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${QUORELL_FLTK_LIBRARY};X11::X11")
endif()
