# Turns the shipped language tables (data/languages/*.lng) into a C++ source, so twpack
# carries them inside itself and needs no files installed beside it.
# Run as: cmake -DOUTPUT=file.cpp -DINPUTS="a.lng|b.lng" -P embed_languages.cmake
set(body "")
set(table "")
set(index 0)
string(REPLACE "|" ";" INPUTS "${INPUTS}")
foreach(input IN LISTS INPUTS)
  get_filename_component(name ${input} NAME_WE)
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND body "const unsigned char kLanguage${index}[] = {\n${bytes}0};\n")
  string(APPEND table "  {\"${name}\", kLanguage${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.new "// Made by embed_languages.cmake from data/languages; do not edit.
#include \"shipped_languages.h\"

namespace tw::twpack {
namespace {
${body}}  // namespace

const ShippedLanguage kShippedLanguages[] = {
${table}};
const size_t kShippedLanguageCount = ${index};

}  // namespace tw::twpack
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
