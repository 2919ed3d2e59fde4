# The page renderer: its files, in this order, joined into one bundle and embedded in the engine
# as bytes (TARLO_RENDERER_BUNDLE_CPP); the joined text is kept beside it for the web tests.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
set(TARLO_RENDERER_PARTS
  ${_dir}/begin.js
  ${_dir}/format.js
  ${_dir}/palette.js
  ${_dir}/textModule.js
  ${_dir}/measure.js
  ${_dir}/svgText.js
  ${_dir}/markdown.js
  ${_dir}/hints.js
  ${_dir}/graphNodes.js
  ${_dir}/graphEdges.js
  ${_dir}/graph.js
  ${_dir}/kindsTable.js
  ${_dir}/kindsChart.js
  ${_dir}/kindsPlan.js
  ${_dir}/kindsBoard.js
  ${_dir}/kinds.js
  ${_dir}/canvas.js
  ${_dir}/styles.js
  ${_dir}/cards.js
  ${_dir}/reading.js
  ${_dir}/mount.js
  ${_dir}/engineBridge.js
  ${_dir}/end.js)
set(TARLO_RENDERER_BUNDLE_JS ${CMAKE_BINARY_DIR}/renderer/tarlo-renderer.js)
set(TARLO_RENDERER_BUNDLE_CPP ${CMAKE_BINARY_DIR}/renderer/TarloRendererBundle.cpp)
get_filename_component(TARLO_DRAWING_TABLE ${_dir}/../../model/DrawingTable.h ABSOLUTE)
add_custom_command(
  OUTPUT ${TARLO_RENDERER_BUNDLE_JS} ${TARLO_RENDERER_BUNDLE_CPP}
  COMMAND ${CMAKE_COMMAND} "-DPARTS=${TARLO_RENDERER_PARTS}" -DOUT_JS=${TARLO_RENDERER_BUNDLE_JS}
          -DOUT_CPP=${TARLO_RENDERER_BUNDLE_CPP} -DTABLE=${TARLO_DRAWING_TABLE} -P ${_dir}/MakeBundle.cmake
  DEPENDS ${TARLO_RENDERER_PARTS} ${TARLO_DRAWING_TABLE} ${_dir}/MakeBundle.cmake
  COMMENT "Joining the page renderer"
  VERBATIM)
