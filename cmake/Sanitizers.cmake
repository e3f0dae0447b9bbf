# Applies QUORELL_SANITIZE to every target of the build: "address;undefined" or "thread".
if(QUORELL_SANITIZE)
  list(JOIN QUORELL_SANITIZE "," _quorell_sanitizers)
  add_compile_options(-fsanitize=${_quorell_sanitizers} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_quorell_sanitizers})
endif()
