# cmake -DROOTS_LIST=roots.list -DOUT=file.cpp -P KvEmbedCaRootsScript.cmake
# roots.list names one certificate file per line.
file(STRINGS ${ROOTS_LIST} roots ENCODING UTF-8)
set(hex "")
foreach(root IN LISTS roots)
  file(READ ${root} bytes HEX)
  string(APPEND hex "${bytes}")
  # Keep PEM blocks apart even when a file lacks its final line feed.
  string(APPEND hex "0a")
endforeach()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" body "${body}")
file(WRITE ${OUT} "// Generated at build time from Debian's ca-certificates. Do not edit.
#include \"support/ca_roots.hpp\"

namespace support {
namespace {

constexpr unsigned char kRootsPem[] = {
${body}
};

}  // namespace

std::string_view builtin_ca_roots_pem() {
    return {reinterpret_cast<const char*>(kRootsPem), sizeof kRootsPem};
}

}  // namespace support
")
