# Writes OUTPUT, a C++ file holding the demo's content files (ENTRIES, a list of
# "release|folder|path": the file folder/path, packed as path of that release)
# and its pack layout (LAYOUT), as demo/DemoContent.h declares.
include(${CMAKE_CURRENT_LIST_DIR}/../scripts/byte_array.cmake)
set(arrays "")
set(entries "")
set(index 0)
foreach(entry ${ENTRIES})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 version)
  list(GET parts 1 folder)
  list(GET parts 2 file)
  velmora_byte_array(${folder}/${file} bytes size)
  # One spare byte, so that an empty file still makes a valid array.
  string(APPEND arrays "const uint8_t kFile${index}[] = {\n${bytes}0};\n")
  string(APPEND entries "      {\"${version}\", \"${file}\", {kFile${index}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(READ ${LAYOUT} layout)
string(REPLACE "\\" "\\\\" layout "${layout}")
string(REPLACE "\"" "\\\"" layout "${layout}")
string(REPLACE "\n" "\\n\"\n\"" layout "${layout}")
file(WRITE ${OUTPUT} "// Generated from the demo's content by demo/embed_content.cmake; do not edit.
#include \"demo/DemoContent.h\"

namespace Velmora::Demo {

namespace {
${arrays}}  // namespace

const std::vector<DemoFile>& DemoFiles() {
  static const std::vector<DemoFile> files = {
${entries}  };
  return files;
}

std::string_view DemoLayout() {
  return \"${layout}\";
}

}  // namespace Velmora::Demo
")
