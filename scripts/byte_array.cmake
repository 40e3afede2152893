# velmora_byte_array(FILE BYTES SIZE): sets BYTES to FILE's bytes as C++ array
# items ("0x4d,0x5a,...", sixteen to a line, each line ending in a newline
# except a short last one) and SIZE to their count. Included by the -P scripts
# that embed files in the executable.
function(velmora_byte_array file bytes_var size_var)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n"
         bytes "${bytes}")
  set(${bytes_var} "${bytes}" PARENT_SCOPE)
  set(${size_var} ${size} PARENT_SCOPE)
endfunction()
