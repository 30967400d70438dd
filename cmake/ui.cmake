# Builds ui/ with npm (unless RH_BUILD_UI is off and RH_UI_DIST already holds a build) and
# turns every file of the build into one generated C++ source.
add_executable(rh_embed_files tools/embed_files.cpp)
set(RH_EMBEDDED_UI_SOURCE ${CMAKE_BINARY_DIR}/generated/embedded_files.cpp)

if(RH_BUILD_UI)
  file(GLOB_RECURSE RH_UI_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/ui/src/*
    ${CMAKE_SOURCE_DIR}/ui/public/*)
  # The backend's address and key go into the interface as they go into the native side;
  # a change of either builds the interface again.
  set(RH_UI_SETTINGS ${CMAKE_BINARY_DIR}/generated/ui_settings.txt)
  file(CONFIGURE OUTPUT ${RH_UI_SETTINGS}
    CONTENT "VITE_RH_BACKEND_URL=@RH_BACKEND_URL@\nVITE_RH_BACKEND_KEY=@RH_BACKEND_KEY@\n" @ONLY)
  set(RH_UI_INPUTS ${RH_UI_SOURCES} ${RH_UI_SETTINGS}
    ${CMAKE_SOURCE_DIR}/ui/index.html
    ${CMAKE_SOURCE_DIR}/ui/package.json
    ${CMAKE_SOURCE_DIR}/ui/package-lock.json
    ${CMAKE_SOURCE_DIR}/ui/tsconfig.json
    ${CMAKE_SOURCE_DIR}/ui/vite.config.ts)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/ui.stamp
    COMMAND ${CMAKE_COMMAND} -E env VITE_RH_BACKEND_URL=${RH_BACKEND_URL}
            VITE_RH_BACKEND_KEY=${RH_BACKEND_KEY}
            npm run --silent build -- --outDir ${RH_UI_DIST} --emptyOutDir
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/ui.stamp
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui
    DEPENDS ${RH_UI_INPUTS}
    COMMENT "Building the interface"
    VERBATIM)
  set(RH_UI_STAMP ${CMAKE_BINARY_DIR}/ui.stamp)
endif()

add_custom_command(
  OUTPUT ${RH_EMBEDDED_UI_SOURCE}
  COMMAND rh_embed_files ${RH_UI_DIST} ${RH_EMBEDDED_UI_SOURCE}
  DEPENDS rh_embed_files ${RH_UI_STAMP}
  COMMENT "Embedding the interface"
  VERBATIM)
