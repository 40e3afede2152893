# Included from the top CMakeLists.txt, so that the generated sources belong to
# the directory of velmora_bridge.
# The script API assembly Velmora.dll, compiled by mcs from managed/**/*.cs, and
# the C++ side generated from it (managed/tools/BindGen.cs): the declarations of
# the binding functions and their registration, compiled into velmora_bridge. The
# assembly's bytes are built into the host too, so the executable needs no file
# beside it; Velmora.dll in this folder is what game scripts compile against.
# Each generated file has one producing target: velmora_api makes Velmora.dll,
# and velmora_bridge (which waits for it) makes the C++ generated from it. Every
# rule creates its output folder: only Ninja would do it by itself.
find_program(MCS mcs REQUIRED)
find_program(MONO mono REQUIRED)

file(GLOB_RECURSE api_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/managed/*.cs)
list(FILTER api_sources EXCLUDE REGEX "/managed/tools/")
set(api_out ${CMAKE_BINARY_DIR}/managed)
set(api_dll ${api_out}/Velmora.dll)
set(VELMORA_API_DLL ${api_dll})
add_custom_command(OUTPUT ${api_dll}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${api_out}
  COMMAND ${MCS} -nologo -warnaserror -debug- -optimize+ -target:library -r:System.Runtime.Serialization.dll
          -out:${api_dll} ${api_sources}
  DEPENDS ${api_sources} VERBATIM
  COMMENT "Compiling the script API assembly Velmora.dll")

set(bindgen ${CMAKE_BINARY_DIR}/managed/BindGen.exe)
add_custom_command(OUTPUT ${bindgen}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${api_out}
  COMMAND ${MCS} -nologo -warnaserror -out:${bindgen} ${CMAKE_SOURCE_DIR}/managed/tools/BindGen.cs
  DEPENDS ${CMAKE_SOURCE_DIR}/managed/tools/BindGen.cs VERBATIM)

set(generated ${CMAKE_BINARY_DIR}/managed/generated)
add_custom_command(OUTPUT ${generated}/ScriptBindings.g.h ${generated}/ScriptBindings.g.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
  COMMAND ${MONO} ${bindgen} ${api_dll} ${generated}
  DEPENDS ${bindgen} ${api_dll} VERBATIM
  COMMENT "Generating the script bindings from Velmora.dll")

add_custom_command(OUTPUT ${generated}/ApiAssembly.g.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${api_dll} -DOUTPUT=${generated}/ApiAssembly.g.cpp
          -P ${CMAKE_SOURCE_DIR}/scripts/embed_bytes.cmake
  DEPENDS ${api_dll} ${CMAKE_SOURCE_DIR}/scripts/embed_bytes.cmake ${CMAKE_SOURCE_DIR}/scripts/byte_array.cmake VERBATIM)

add_custom_target(velmora_api DEPENDS ${api_dll})
add_dependencies(velmora_bridge velmora_api)
target_sources(velmora_bridge PRIVATE ${generated}/ScriptBindings.g.h ${generated}/ScriptBindings.g.cpp
  ${generated}/ApiAssembly.g.cpp)
target_include_directories(velmora_bridge PUBLIC ${generated})
