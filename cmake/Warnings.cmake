# quorell_warnings(target): the project's warning set, errors when QUORELL_WERROR is on.
function(quorell_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion
                                           -Wno-multichar)  # four-character codes
  if(QUORELL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
