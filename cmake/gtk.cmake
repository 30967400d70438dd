# The WebKitGTK shell backend and the desktop app.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkitgtk-6.0)

# The page-side bridge script becomes a raw string literal, so the binary never reads it
# at run time. Editing bridge.js re-runs this step on the next build.
set(RH_BRIDGE_JS ${CMAKE_SOURCE_DIR}/src/shell/gtk/bridge.js)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${RH_BRIDGE_JS})
file(READ ${RH_BRIDGE_JS} RH_BRIDGE_JS_TEXT)
if(RH_BRIDGE_JS_TEXT MATCHES "\\)rhjs\"")
  message(FATAL_ERROR "bridge.js contains the raw string delimiter )rhjs\"")
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/shell/gtk/bridge_js.inc
  CONTENT "R\"rhjs(@RH_BRIDGE_JS_TEXT@)rhjs\"\n" @ONLY)

# Deep-link hand-off between instances (plain POSIX, no GTK).
add_library(rh_deep_link STATIC src/shell/deep_link.cpp)
target_link_libraries(rh_deep_link PUBLIC rh_common)

# Parts of the backend that need no WebKit headers, so tests can use them cheaply.
add_library(rh_shell_gtk_core STATIC
  src/shell/gtk/app_assets.cpp
  src/shell/gtk/bridge_script.cpp
  src/shell/gtk/languages.cpp)
target_include_directories(rh_shell_gtk_core PRIVATE ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(rh_shell_gtk_core PUBLIC rh_shell)

add_library(rh_shell_gtk STATIC
  src/shell/gtk/app_scheme.cpp
  src/shell/gtk/gtk_backend.cpp
  src/shell/gtk/smoke.cpp)
target_link_libraries(rh_shell_gtk PUBLIC rh_shell_gtk_core PRIVATE PkgConfig::WEBKIT)

add_executable(ravlohub src/app/main.cpp)
target_link_libraries(ravlohub PRIVATE rh_app rh_shell_gtk rh_deep_link)

if(RH_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/smoke)
endif()
