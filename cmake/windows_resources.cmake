# What Windows shows of a program: its icon (Explorer, taskbar, Alt+Tab), its
# version information (file properties) and its manifest: system DPI
# awareness, so Windows does not blur the windows on a scaled main display
# (see app.manifest), and version 6 of the common controls, for the native
# dialogs' current look.
#   vextrel_windows_resources(target DESCRIPTION text [ICON file.ico])
function(vextrel_windows_resources target)
  cmake_parse_arguments(ARG "" "DESCRIPTION;ICON" "" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  set(RC_DESCRIPTION "${ARG_DESCRIPTION}")
  get_target_property(RC_INTERNAL_NAME ${target} OUTPUT_NAME)
  if(NOT RC_INTERNAL_NAME)
    set(RC_INTERNAL_NAME ${target})
  endif()
  set(RC_MANIFEST "${PROJECT_SOURCE_DIR}/cmake/windows/app.manifest")
  if(ARG_ICON)
    set(RC_ICON_LINE "1 ICON \"${ARG_ICON}\"")
  else()
    set(RC_ICON_LINE "")
  endif()
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/resources.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${RC_MANIFEST} ${ARG_ICON})
endfunction()
