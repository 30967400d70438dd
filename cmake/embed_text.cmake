# rh_embed_text(<source file> <output .inc>): the file's text as a C++ raw string literal,
# so the binary never reads it at run time. Editing the source re-runs this on the next build.
function(rh_embed_text source output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} RH_EMBEDDED_TEXT)
  if(RH_EMBEDDED_TEXT MATCHES "\\)rhtext\"")
    message(FATAL_ERROR "${source} contains the raw string delimiter )rhtext\"")
  endif()
  file(CONFIGURE OUTPUT ${output} CONTENT "R\"rhtext(@RH_EMBEDDED_TEXT@)rhtext\"\n" @ONLY)
endfunction()
