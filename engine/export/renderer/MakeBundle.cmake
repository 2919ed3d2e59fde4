# Joins the renderer parts (PARTS) into OUT_JS and embeds that text as bytes in OUT_CPP.
# The text goes inside a <script> element of every page, so it must not end that element early
# ("</script", any case) nor open a comment the HTML parser would honour ("<!--").
set(_text "")
foreach(_part IN LISTS PARTS)
  file(READ ${_part} _piece)
  string(APPEND _text "${_piece}")
endforeach()
if(NOT _text MATCHES "\n$")
  string(APPEND _text "\n")
endif()
string(TOLOWER "${_text}" _lower)
string(FIND "${_lower}" "</script" _at)
if(NOT _at EQUAL -1)
  message(FATAL_ERROR "the page renderer holds \"</script\" (offset ${_at}); split the text")
endif()
string(FIND "${_text}" "<!--" _at)
if(NOT _at EQUAL -1)
  message(FATAL_ERROR "the page renderer holds \"<!--\" (offset ${_at}); split the text")
endif()
file(WRITE ${OUT_JS}.tmp "${_text}")
file(RENAME ${OUT_JS}.tmp ${OUT_JS})

file(READ ${OUT_JS} _hex HEX)
string(LENGTH "${_hex}" _hexlen)
math(EXPR _size "${_hexlen} / 2")
string(REPEAT "[0-9a-f]" 48 _row)
string(REGEX REPLACE "(${_row})" "\\1\n" _hex "${_hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
file(WRITE ${OUT_CPP}.tmp "// Generated from engine/export/renderer/ by MakeBundle.cmake; do not edit.
#include <cstddef>
extern const unsigned char kTarloRendererBundle[];
extern const std::size_t kTarloRendererBundleSize;
const unsigned char kTarloRendererBundle[] = {
${_bytes}};
const std::size_t kTarloRendererBundleSize = ${_size};
")
file(RENAME ${OUT_CPP}.tmp ${OUT_CPP})
