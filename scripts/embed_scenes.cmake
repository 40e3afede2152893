# Writes OUTPUT, a C++ source that holds every scene file of INPUTS as text,
# named by the file's stem ("scenes/Update.json" -> "Update").
set(body "// Generated from app/scenes/*.json; edit those files instead.\n#include \"app/BuiltInScenes.h\"\n\nnamespace App {\n\nconst std::vector<BuiltInScene>& BuiltInScenes() {\n  static const std::vector<BuiltInScene> scenes = {\n")
foreach(input ${INPUTS})
  get_filename_component(name ${input} NAME_WE)
  file(READ ${input} text)
  string(APPEND body "      {\"${name}\", R\"velmora_scene(${text})velmora_scene\"},\n")
endforeach()
string(APPEND body "  };\n  return scenes;\n}\n\n}  // namespace App\n")
file(WRITE ${OUTPUT}.tmp "${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
