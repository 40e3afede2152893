# Writes OUTPUT, a C++ file holding the bytes of INPUT as
# Velmora::ScriptApi::ApiAssemblyBytes() (the script API assembly).
include(${CMAKE_CURRENT_LIST_DIR}/byte_array.cmake)
velmora_byte_array(${INPUT} bytes size)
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
