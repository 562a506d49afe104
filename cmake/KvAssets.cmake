# Embeds the local pages (brotli-compressed, with the script digests),
# browser_only_routes.json and the default window icon into
# kestrelvane_desktop_lib. Include after that target exists.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(KV_BROTLI_EXECUTABLE brotli REQUIRED)

# Key order decides the digest order: offline.js, then capture-panel.js.
set(_kv_pages
  index.html offline.js capture-panel.html capture-panel.js shell.css capture-panel.css)

set(_kv_embed_args --brotli ${KV_BROTLI_EXECUTABLE} --define KV_APP_ORIGIN=${KV_APP_ORIGIN})
set(_kv_embed_inputs "")
foreach(page IN LISTS _kv_pages)
  list(APPEND _kv_embed_args --page /${page}=${KV_ROOT}/fallback/${page})
  list(APPEND _kv_embed_inputs ${KV_ROOT}/fallback/${page})
endforeach()
list(APPEND _kv_embed_args
  --raw browser_only_routes_json=${KV_ROOT}/fallback/browser_only_routes.json
  --raw default_window_icon_png=${KV_ROOT}/icons/128x128.png)
list(APPEND _kv_embed_inputs
  ${KV_ROOT}/fallback/browser_only_routes.json ${KV_ROOT}/icons/128x128.png)

set(_kv_embedded_cpp ${KV_GENERATED_DIR}/config/embedded_assets.cpp)
add_custom_command(
  OUTPUT ${_kv_embedded_cpp}
  COMMAND Python3::Interpreter ${KV_ROOT}/tools/embed_assets.py --output ${_kv_embedded_cpp} ${_kv_embed_args}
  DEPENDS ${KV_ROOT}/tools/embed_assets.py ${_kv_embed_inputs}
  COMMENT "Embedding the local pages"
  VERBATIM)

target_sources(kestrelvane_desktop_lib PRIVATE ${_kv_embedded_cpp})

# Decodes the embedded icon.
pkg_check_modules(KV_PNG REQUIRED IMPORTED_TARGET libpng)
target_link_libraries(kestrelvane_desktop_lib PRIVATE PkgConfig::KV_PNG)
