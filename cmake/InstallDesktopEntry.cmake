# Run by `cmake --install`: writes the desktop entry with the installed launcher's path (known only
# now: --prefix may differ from the configured prefix) and, when installing for real (no DESTDIR),
# refreshes the MIME and desktop caches so file managers see the new type and its application.
# In: TEMPLATE, BINDIR and DATADIR (relative to the prefix).
set(_prefix "${CMAKE_INSTALL_PREFIX}")
set(_program "${_prefix}/${BINDIR}/tarlo")
# An Exec argument with characters the entry's quoting rules reserve is quoted, its quotes, back
# quotes, dollars and backslashes escaped; backslashes are then escaped again as any string value.
set(_exec "${_program}")
string(REPLACE "%" "%%" _exec "${_exec}")
if(_exec MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
  string(REPLACE "\\" "\\\\" _exec "${_exec}")
  string(REPLACE "\"" "\\\"" _exec "${_exec}")
  string(REPLACE "`" "\\`" _exec "${_exec}")
  string(REPLACE "$" "\\$" _exec "${_exec}")
  set(_exec "\"${_exec}\"")
  string(REPLACE "\\" "\\\\" _exec "${_exec}")
endif()
set(TARLO_EXEC "${_exec}")
set(_entry "$ENV{DESTDIR}${_prefix}/${DATADIR}/applications/app.tarlo.desktop")
configure_file("${TEMPLATE}" "${_entry}" @ONLY)
message(STATUS "Installing: ${_entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_entry}")

if("$ENV{DESTDIR}" STREQUAL "")
  find_program(_mime update-mime-database)
  find_program(_desktop update-desktop-database)
  if(_mime)
    execute_process(COMMAND "${_mime}" "${_prefix}/${DATADIR}/mime" RESULT_VARIABLE _rc
                    OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _rc EQUAL 0)
      message(WARNING "update-mime-database failed (${_rc}): ${_out}")
    endif()
  endif()
  if(_desktop)
    execute_process(COMMAND "${_desktop}" "${_prefix}/${DATADIR}/applications" RESULT_VARIABLE _rc
                    OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _rc EQUAL 0)
      message(WARNING "update-desktop-database failed (${_rc}): ${_out}")
    endif()
  endif()
endif()
