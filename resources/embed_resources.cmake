# lr_generate_resource_sources(<out-dir> <base-dir> <list files...>)
# Reads resource lists (one resource a line: NAME  RCDATA  path/relative/to/<base-dir>; blank
# lines and # comments ignored) and writes <out-dir>/embedded_resources.s (one .incbin per
# resource) and <out-dir>/embedded_table.cpp (the name, type, start and size table). A malformed
# line, a missing file or a name listed twice stops with a message naming the list and line.
# Sets LR_EMBEDDED_FILES in the caller to the files embedded. Usable in script mode (cmake -P).
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)
function(lr_generate_resource_sources out base)
  set(asm "/* Generated from the resource lists; do not edit. */\n")
  string(APPEND asm "  .section .rodata.lr_resources,\"a\"\n")
  set(decls "")
  set(rows "")
  set(files "")
  set(names "")
  set(index 0)
  foreach(listfile IN LISTS ARGN)
    get_filename_component(listname ${listfile} NAME)
    file(STRINGS ${listfile} lines)
    set(lineno 0)
    foreach(line IN LISTS lines)
      math(EXPR lineno "${lineno} + 1")
      string(STRIP "${line}" line)
      if(line STREQUAL "" OR line MATCHES "^#")
        continue()
      endif()
      if(NOT line MATCHES "^([A-Za-z0-9_]+)[ \t]+([A-Za-z]+)[ \t]+(.+)$")
        message(FATAL_ERROR "${listname}:${lineno}: expected 'NAME RCDATA path', got '${line}'")
      endif()
      set(name ${CMAKE_MATCH_1})
      string(TOUPPER "${CMAKE_MATCH_2}" type)
      string(STRIP "${CMAKE_MATCH_3}" rel)
      if(NOT type STREQUAL "RCDATA")
        message(FATAL_ERROR "${listname}:${lineno}: resource ${name} has type '${CMAKE_MATCH_2}'; only RCDATA is supported")
      endif()
      set(path ${base}/${rel})
      if(NOT EXISTS ${path} OR IS_DIRECTORY ${path})
        message(FATAL_ERROR "${listname}:${lineno}: file '${rel}' of resource ${name} does not exist (looked for ${path})")
      endif()
      string(TOUPPER "${name}" upper)
      if(upper IN_LIST names)
        message(FATAL_ERROR "${listname}:${lineno}: resource ${name} is listed twice")
      endif()
      list(APPEND names ${upper})
      list(APPEND files ${path})
      string(REPLACE "\\" "\\\\" asmpath "${path}")
      string(REPLACE "\"" "\\\"" asmpath "${asmpath}")
      string(APPEND asm "  .balign 16\n  .globl lr_res_${index}_begin\n  .globl lr_res_${index}_end\n"
                        "lr_res_${index}_begin:\n  .incbin \"${asmpath}\"\nlr_res_${index}_end:\n  .byte 0\n")
      string(APPEND decls "extern \"C\" const unsigned char lr_res_${index}_begin[], lr_res_${index}_end[];\n")
      string(APPEND rows "      {\"${upper}\", lr_res_${index}_begin, lr_res_${index}_end},\n")
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
  string(APPEND asm "  .section .note.GNU-stack,\"\",%progbits\n")

  file(CONFIGURE OUTPUT ${out}/embedded_resources.s CONTENT "${asm}" @ONLY)
  file(CONFIGURE OUTPUT ${out}/embedded_table.cpp CONTENT "// Generated from the resource lists; do not edit.
#include <array>
#include <cstddef>

#include \"win_resources.h\"

${decls}
namespace {

struct Span {
  const char* name;
  const unsigned char* begin;
  const unsigned char* end;
};

constexpr std::size_t kCount = ${index};

// Built on first use, so the table is ready during static initialisation too.
std::array<WinResourceEntry, kCount> Build() {
  std::array<WinResourceEntry, kCount> table{};
  [[maybe_unused]] const Span spans[kCount + 1] = {
${rows}      {nullptr, nullptr, nullptr},
  };
  for (std::size_t i = 0; i < kCount; ++i)
    table[i] = {spans[i].name, 0, 10, spans[i].begin,
                static_cast<std::size_t>(spans[i].end - spans[i].begin)};
  return table;
}

}  // namespace

extern \"C\" const WinResourceEntry* LrEmbeddedResources(std::size_t* count) {
  static const std::array<WinResourceEntry, kCount> table = Build();
  if (count) *count = kCount;
  return table.data();
}
" @ONLY)
  set(LR_EMBEDDED_FILES ${files} PARENT_SCOPE)
endfunction()
cmake_policy(POP)

# Script mode: cmake -DOUT=<dir> -DBASE=<dir> -DLISTS=<a;b> -P embed_resources.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
  lr_generate_resource_sources(${OUT} ${BASE} ${LISTS})
endif()
