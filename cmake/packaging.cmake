# Installing and packaging on Linux: the programs in bin/, the icons they
# look up at run time in share/vextrel/logos/ (the program folder's
# ../share/vextrel/logos), desktop entries with their icons in the hicolor
# theme, a manual page for each program, the package's documents in
# share/doc/vextrel/, and a Debian package made by CPack:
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

  # Menu icons for the hicolor theme. The small sizes are the frames of the
  # .ico, cut out of it at build time, so the menu shows the very pixels of
  # the window icon. The large ones (a dock, a software centre, a HiDPI
  # menu) are rendered from the vector redraw of the same artwork beside it
  # (logos/*.svg), which is also installed as the scalable icon: the .ico
  # holds nothing above 64x64, and a 64x64 frame blown up is blurred.
  find_program(VEXTREL_IM_CONVERT NAMES convert-im6.q16 convert
               DOC "ImageMagick's convert, for the menu icons")
  if(NOT VEXTREL_IM_CONVERT)
    message(WARNING "ImageMagick's convert not found: the package gets no small menu icons")
  endif()
  find_program(VEXTREL_RSVG_CONVERT rsvg-convert DOC "librsvg's rsvg-convert, for the large menu icons")
  if(NOT VEXTREL_RSVG_CONVERT)
    message(WARNING "rsvg-convert not found (librsvg2-bin): the package gets no 128x128 and 256x256 menu icons")
  endif()
  set(vector_icon_sizes 128 256)
  set(icon_root ${CMAKE_BINARY_DIR}/packaging/icons)
  set(menu_icons)
  foreach(entry IN LISTS windowed)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 program)
    list(GET entry 1 logo)
    set(ico ${PROJECT_SOURCE_DIR}/logos/${logo}.ico)
    set(svg ${PROJECT_SOURCE_DIR}/logos/${logo}.svg)
    set(widths)
    if(VEXTREL_IM_CONVERT)
      # The sizes it holds, in frame order; read again when the .ico changes.
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ico})
      execute_process(COMMAND ${VEXTREL_IM_CONVERT} ${ico} -format "%w\n" info:
                      OUTPUT_VARIABLE widths RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(NOT rc EQUAL 0 OR widths STREQUAL "")
        message(FATAL_ERROR "cannot read the frames of ${ico}")
      endif()
      string(REPLACE "\n" ";" widths "${widths}")
    endif()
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
    foreach(size IN LISTS vector_icon_sizes)
      if(NOT VEXTREL_RSVG_CONVERT OR size IN_LIST widths)
        continue()
      endif()
      set(dir ${icon_root}/${size}x${size}/apps)
      add_custom_command(
        OUTPUT ${dir}/${program}.png
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${VEXTREL_RSVG_CONVERT} --width ${size} --height ${size} --output
                ${dir}/${program}.png ${svg}
        DEPENDS ${svg}
        COMMENT "Menu icon ${size}x${size} for ${program}"
        VERBATIM)
      list(APPEND menu_icons ${dir}/${program}.png)
      install(FILES ${dir}/${program}.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
    endforeach()
    install(FILES ${svg} DESTINATION share/icons/hicolor/scalable/apps RENAME ${program}.svg)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/${program}.desktop
            DESTINATION share/applications)
  endforeach()
  if(menu_icons)
    add_custom_target(menu_icons ALL DEPENDS ${menu_icons})
  endif()
endif()

# --- Manual pages and the package's documents ---------------------------------
# The changelog's newest entry names the version being packaged: a release
# whose number was raised without an entry stops here rather than ship a
# changelog that says nothing of it (lintian would also refuse the mismatch).
set(VEXTREL_PACKAGE_MAINTAINER "Vextrel developers <vextrel@quorvath.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(changelog ${PROJECT_SOURCE_DIR}/packaging/linux/changelog)
file(STRINGS ${changelog} changelog_lines)
list(GET changelog_lines 0 newest)
if(NOT newest MATCHES "^vextrel \\(([^)]+)\\) ")
  message(FATAL_ERROR "${changelog}: the first line is no Debian changelog heading: ${newest}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${changelog}: the newest entry is ${CMAKE_MATCH_1}, the project is "
                      "${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
endif()
# The date of that entry (its first trailer line) dates the manual pages.
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^ -- .*>  (.+)$")
    set(release_date "${CMAKE_MATCH_1}")
    break()
  endif()
endforeach()
execute_process(COMMAND date -u -d "${release_date}" +%s OUTPUT_VARIABLE release_epoch
                RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${changelog}: cannot read the date of the newest entry: [${release_date}]")
endif()

find_program(VEXTREL_GZIP gzip REQUIRED)
find_program(VEXTREL_SCDOC scdoc DOC "scdoc, which turns packaging/linux/man/*.scd into manual pages")
if(NOT VEXTREL_SCDOC)
  message(WARNING "scdoc not found: the package gets no manual pages")
endif()
set(doc_root ${CMAKE_BINARY_DIR}/packaging/doc)
set(compressed_doc ${PROJECT_SOURCE_DIR}/cmake/compressed_doc.cmake)
set(package_docs)
set(man_programs)
foreach(program vextrel wirenudge edid-inspect display-probe board-sim)
  if(NOT TARGET ${program} OR NOT VEXTREL_SCDOC)
    continue()
  endif()
  set(source ${PROJECT_SOURCE_DIR}/packaging/linux/man/${program}.1.scd)
  set(page ${doc_root}/man1/${program}.1.gz)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${doc_root}/man1
    COMMAND ${CMAKE_COMMAND} -DINPUT=${source} -DOUTPUT=${page} -DGZIP=${VEXTREL_GZIP}
            -DSCDOC=${VEXTREL_SCDOC} -DPROJECT_VERSION=${PROJECT_VERSION}
            -DSOURCE_DATE_EPOCH=${release_epoch} -P ${compressed_doc}
    DEPENDS ${source} ${compressed_doc}
    COMMENT "Manual page ${program}(1)"
    VERBATIM)
  list(APPEND package_docs ${page})
  list(APPEND man_programs $<TARGET_FILE:${program}>)
  install(FILES ${page} DESTINATION share/man/man1)
endforeach()

# /usr/share/doc/vextrel: the copyright file as it is (Debian never
# compresses it), the changelog under the name of a native package's, and
# the README, compressed as Debian does documentation over 4 kB.
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/copyright ${doc_root}/copyright @ONLY)
configure_file(${changelog} ${doc_root}/changelog @ONLY)
foreach(doc changelog:${doc_root}/changelog README.md:${PROJECT_SOURCE_DIR}/README.md)
  string(REPLACE ":" ";" doc "${doc}")
  list(GET doc 0 name)
  list(GET doc 1 input)
  add_custom_command(
    OUTPUT ${doc_root}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${doc_root}/${name}.gz
            -DGZIP=${VEXTREL_GZIP} -P ${compressed_doc}
    DEPENDS ${input} ${compressed_doc}
    COMMENT "Package document ${name}.gz"
    VERBATIM)
  list(APPEND package_docs ${doc_root}/${name}.gz)
  install(FILES ${doc_root}/${name}.gz DESTINATION share/doc/vextrel)
endforeach()
install(FILES ${doc_root}/copyright DESTINATION share/doc/vextrel)
add_custom_target(package_docs ALL DEPENDS ${package_docs})

# Each manual page against its program's --help, and as man renders it.
if(VEXTREL_TESTS AND man_programs)
  add_test(NAME man_pages
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/tools/man_pages.sh ${doc_root}/man1
                   ${man_programs})
  set_tests_properties(man_pages PROPERTIES LABELS "cli" TIMEOUT 120)
endif()

# --- The Debian package ------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vextrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "quorvath")
# No team address is published yet: VEXTREL_PACKAGE_MAINTAINER (above) is a
# placeholder that says so (.invalid), to be set where packages are made
# for others; the changelog and the copyright file name it too.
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
