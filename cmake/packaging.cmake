# Installing and packaging on Linux: the programs in bin/, the icons they
# look up at run time in share/vextrel/logos/ (the program folder's
# ../share/vextrel/logos), desktop entries with their icons in the hicolor
# theme, and a Debian package made by CPack:
#   cmake --build BUILD && (cd BUILD && cpack -G DEB)
# Windows builds are shipped as a zip (scripts/package.sh) instead.
if(WIN32)
  return()
endif()

# Whatever this build has: the dashboard and Wirenudge need Tk (and
# Wirenudge serial support), the board simulator is POSIX only.
foreach(program vextrel wirenudge edid-inspect display-probe board-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION bin)
  endif()
endforeach()

# The windowed programs: their icons, desktop entries and menu icons.
set(windowed)
if(TARGET vextrel_app_gui)
  list(APPEND windowed vextrel:logo_vextrel)
endif()
if(TARGET wirenudge)
  list(APPEND windowed wirenudge:logo_i2c_orange)
endif()

if(windowed)
  # Tk on X11 cannot read .ico files: the programs take the PNG of the same
  # name beside the .ico for their window icon, so both are installed.
  foreach(entry IN LISTS windowed)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 1 logo)
    install(FILES ${PROJECT_SOURCE_DIR}/logos/${logo}.ico ${PROJECT_SOURCE_DIR}/logos/${logo}.png
            DESTINATION share/vextrel/logos)
  endforeach()

  # Menu icons for the hicolor theme, one PNG per size that the .ico holds,
  # cut out of it at build time (the .ico is the one source of the artwork).
  find_program(VEXTREL_IM_CONVERT NAMES convert-im6.q16 convert
               DOC "ImageMagick's convert, for the menu icons")
  if(NOT VEXTREL_IM_CONVERT)
    message(WARNING "ImageMagick's convert not found: the package gets no menu icons")
  endif()
  set(icon_root ${CMAKE_BINARY_DIR}/packaging/icons)
  set(menu_icons)
  foreach(entry IN LISTS windowed)
    if(NOT VEXTREL_IM_CONVERT)
      break()
    endif()
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 program)
    list(GET entry 1 logo)
    set(ico ${PROJECT_SOURCE_DIR}/logos/${logo}.ico)
    # The sizes it holds, in frame order; read again when the .ico changes.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ico})
    execute_process(COMMAND ${VEXTREL_IM_CONVERT} ${ico} -format "%w\n" info:
                    OUTPUT_VARIABLE widths RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0 OR widths STREQUAL "")
      message(FATAL_ERROR "cannot read the frames of ${ico}")
    endif()
    string(REPLACE "\n" ";" widths "${widths}")
    set(frame 0)
    foreach(size IN LISTS widths)
      set(dir ${icon_root}/${size}x${size}/apps)
      add_custom_command(
        OUTPUT ${dir}/${program}.png
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${VEXTREL_IM_CONVERT} "${ico}[${frame}]" PNG32:${dir}/${program}.png
        DEPENDS ${ico}
        COMMENT "Menu icon ${size}x${size} for ${program}"
        VERBATIM)
      list(APPEND menu_icons ${dir}/${program}.png)
      install(FILES ${dir}/${program}.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
      math(EXPR frame "${frame} + 1")
    endforeach()
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/${program}.desktop
            DESTINATION share/applications)
  endforeach()
  if(menu_icons)
    add_custom_target(menu_icons ALL DEPENDS ${menu_icons})
  endif()
endif()

# --- The Debian package ------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vextrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "quorvath")
# No team address is published yet: a placeholder that says so (.invalid),
# to be set where packages are made for others.
set(VEXTREL_PACKAGE_MAINTAINER "Vextrel developers <vextrel@quorvath.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${VEXTREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bring-up tools for DLP light engines on HDMI")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The extended description, below the summary line that CPack puts first;
# CPack indents the lines and writes an empty one as dpkg's " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "HDMI EDID 查看器 + 测试图案 + 光机控制

Vextrel is the bench dashboard for the Vextrel HDMI to DLP adapter board:
it lists the displays with their EDIDs decoded, switches display modes,
projects full-screen test patterns and controls the light-engine board
over RS485. Console modes do the same for scripts.

Wirenudge writes and reads LT8619C HDMI receiver registers through an
RP2040 I2C injector on a USB serial port.

Also included: edid-inspect (decodes EDID files), display-probe (lists the
displays as the dashboard sees them) and board-sim (a simulator of the
light-engine board and of the injector on a pseudo-terminal).")
if(VEXTREL_REPO_URL)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VEXTREL_REPO_URL})
endif()
# The libraries the programs link become Depends through dpkg-shlibdeps, so
# the package pulls exactly what this build needs (Tcl/Tk, libserialport,
# the image decoders, X11, libsystemd).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the programs need besides their libraries: a CJK font, or every
# Chinese text in the windows is boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei")

include(CPack)
