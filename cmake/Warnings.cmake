# quorell_warnings(target): the project's warning set, errors when QUORELL_WERROR is on.
# QUORELL_THREAD_SAFETY adds clang's check of the lock rules (platform/internal/ThreadAnnotations.h)
# to the project's own targets only.
option(QUORELL_THREAD_SAFETY "Check the lock annotations (clang's -Wthread-safety)" OFF)
if(QUORELL_THREAD_SAFETY AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QUORELL_THREAD_SAFETY needs clang (-DCMAKE_CXX_COMPILER=clang++)")
endif()

function(quorell_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion
                                           -Wno-multichar)  # four-character codes
  if(QUORELL_THREAD_SAFETY)
    target_compile_options(${target} PRIVATE -Wthread-safety)
  endif()
  if(QUORELL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
