# The WebKitGTK shell backend and the desktop app.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkitgtk-6.0)
add_library(rh_shell_gtk STATIC
  src/shell/gtk/gtk_backend.cpp)
target_link_libraries(rh_shell_gtk PUBLIC rh_shell PkgConfig::WEBKIT)

add_executable(ravlohub src/app/main.cpp)
target_link_libraries(ravlohub PRIVATE rh_app rh_shell_gtk)
