# Build settings: the addresses and identity texts compiled into the shell.
# Each is a cache variable KV_<NAME> with the shipped default; a test
# configuration can point them elsewhere (loopback servers, a test key). They
# reach the code through the generated header config/build_settings.hpp
# (interface target kv_build_settings), as kestrelvane::config::<NAME>.

set(_kv_settings "")
set(_kv_settings_shipped true)

# kv_setting(NAME DEFAULT DOC)
macro(kv_setting name default doc)
  set(KV_${name} "${default}" CACHE STRING "${doc}")
  if(KV_${name} MATCHES "[\r\n]" OR KV_${name} MATCHES "\\)kv\"")
    message(FATAL_ERROR "KV_${name} must be one line of plain text")
  endif()
  if(NOT KV_${name} STREQUAL "${default}")
    set(_kv_settings_shipped false)
  endif()
  list(APPEND _kv_settings ${name})
endmacro()

kv_setting(APP_ORIGIN "https://app.kestrelvane.com"
  "https origin of the hosted application: no path, no final /")
kv_setting(APP_IDENTIFIER "com.kestrelvane.desktop"
  "reverse-domain application identifier; names the roaming data folder")
kv_setting(UPDATE_FEED_ORIGIN "https://updates.kestrelvane.com"
  "https origin of the update feed: no path, no final /")
kv_setting(UPDATE_PUBKEY
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNkIwNEI2RUIwRjBCRkNGQgpSV1Q3L0FzUDY3WUVhNmhXMTZzVEFWbk0vRk4yeHBJTHZSNEhrL29SSWh6NCs1OXlNT3lyK2VYbwo="
  "standard base64 of the minisign public-key file that signs update installers")
kv_setting(PROD_COLLECTOR_URL "https://otel.kestrelvane.com/v1/traces"
  "trace collector of the prod environment")
kv_setting(STAGING_COLLECTOR_URL "https://otel.staging.kestrelvane.com/v1/traces"
  "trace collector of the staging environment")
kv_setting(DEV_COLLECTOR_URL "https://otel.dev.kestrelvane.com/v1/traces"
  "trace collector of every other environment")
kv_setting(DOCS_SITE_URL "https://docs.kestrelvane.com" "documentation site")
kv_setting(STATUS_SITE_URL "https://status.kestrelvane.com" "service-status site")
kv_setting(RELEASES_PAGE_URL "https://github.com/kestrelvane/kestrelvane/releases"
  "releases page: no final /")
kv_setting(AUTHORS "Kestrelvane Labs <developer@kestrelvane.com>" "package authors line")
kv_setting(DESCRIPTION "Kestrelvane desktop: a native shell for the web app."
  "one-line package description, beginning with the product name")

set(KV_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

set(_kv_settings_body "")
foreach(name IN LISTS _kv_settings)
  string(APPEND _kv_settings_body
    "inline constexpr std::string_view ${name} = R\"kv(${KV_${name}})kv\";\n")
endforeach()
file(CONFIGURE OUTPUT ${KV_GENERATED_DIR}/config/build_settings.hpp CONTENT [=[
#pragma once
// Generated from cmake/KvSettings.cmake; edit the KV_* cache variables instead.

#include <string_view>

namespace kestrelvane::config {

@_kv_settings_body@
// True when every setting above has its shipped default.
inline constexpr bool SETTINGS_ARE_SHIPPED_DEFAULTS = @_kv_settings_shipped@;

}  // namespace kestrelvane::config
]=] @ONLY)

add_library(kv_build_settings INTERFACE)
target_include_directories(kv_build_settings INTERFACE ${KV_GENERATED_DIR})
