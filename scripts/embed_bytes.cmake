# Writes OUTPUT, a C++ file holding the bytes of INPUT as
# Velmora::ScriptApi::ApiAssemblyBytes() (the script API assembly).
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from Velmora.dll by scripts/embed_bytes.cmake; do not edit.
#include <cstdint>
#include <span>

namespace Velmora::ScriptApi {

namespace {
const uint8_t kApiAssembly[] = {
${bytes}
};
}  // namespace

std::span<const uint8_t> ApiAssemblyBytes() { return {kApiAssembly, ${size}}; }

}  // namespace Velmora::ScriptApi
")
