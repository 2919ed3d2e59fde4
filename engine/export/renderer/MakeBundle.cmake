# Joins the renderer parts (PARTS) into OUT_JS and embeds that text as bytes in OUT_CPP. With
# TABLE (the C++ header of the measures both renderers share), its rows become the page's
# DRAWING object, placed after the first part.
# The text goes inside a <script> element of every page, so it must not end that element early
# ("</script", any case) nor open a comment the HTML parser would honour ("<!--").
set(_table "")
if(TABLE)
  file(STRINGS ${TABLE} _rows REGEX "^inline constexpr ")
  foreach(_row IN LISTS _rows)
    if(NOT _row MATCHES "^inline constexpr [A-Za-z:]+ ([A-Za-z0-9]+) = ([^;]+);$")
      message(FATAL_ERROR "${TABLE}: a row the page cannot read: ${_row}")
    endif()
    set(_name ${CMAKE_MATCH_1})
    set(_value ${CMAKE_MATCH_2})
    if(_value MATCHES "^{(.*)}$")
      set(_value "[${CMAKE_MATCH_1}]")
    elseif(_value MATCHES "^Ink::([a-z]+)$")
      set(_value "'${CMAKE_MATCH_1}'")
    elseif(NOT _value MATCHES "^-?[0-9.]+$")
      message(FATAL_ERROR "${TABLE}: a value the page cannot read: ${_row}")
    endif()
    string(APPEND _table "    ${_name}: ${_value},\n")
  endforeach()
  set(_table "  // The measures the image draws with too, generated from engine/model/DrawingTable.h.\n  var DRAWING = Object.freeze({\n${_table}  });\n")
endif()
set(_text "")
set(_first TRUE)
foreach(_part IN LISTS PARTS)
  file(READ ${_part} _piece)
  string(APPEND _text "${_piece}")
  if(_first)
    string(APPEND _text "${_table}")
    set(_first FALSE)
  endif()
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
