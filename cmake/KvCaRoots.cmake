# kv_embed_ca_roots(TARGET)
# Compiles the Mozilla root list that Debian's ca-certificates ships into
# TARGET as support::builtin_ca_roots_pem(). Falls back to the merged system
# bundle when the per-root files are absent.
function(kv_embed_ca_roots target)
  file(GLOB roots /usr/share/ca-certificates/mozilla/*.crt)
  if(NOT roots AND EXISTS /etc/ssl/certs/ca-certificates.crt)
    set(roots /etc/ssl/certs/ca-certificates.crt)
  endif()
  if(NOT roots)
    message(FATAL_ERROR "No root certificates found: install ca-certificates")
  endif()
  list(SORT roots)
  set(out ${CMAKE_BINARY_DIR}/generated/support/ca_roots_data.cpp)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/KvEmbedCaRootsScript.cmake)
  string(REPLACE ";" "\n" roots_lines "${roots}")
  set(list_file ${CMAKE_BINARY_DIR}/generated/support/ca_roots.list)
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${roots_lines}\n")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DROOTS_LIST=${list_file} -DOUT=${out} -P ${script}
    DEPENDS ${roots} ${list_file} ${script}
    COMMENT "Embedding public root certificates"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
