# Applies QUORELL_SANITIZE to every target of the build: "address;undefined" or "thread".
if(QUORELL_SANITIZE)
  list(JOIN QUORELL_SANITIZE "," _quorell_sanitizers)
  add_compile_options(-fsanitize=${_quorell_sanitizers} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_quorell_sanitizers})
  # Sanitizer builds only run tests: the layer's assertions of which thread makes a call stay on
  # there (after the build type's -DNDEBUG on the command line, so this wins).
  add_compile_options(-UNDEBUG)
endif()
