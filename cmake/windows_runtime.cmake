# The Tcl/Tk runtime beside the Windows programs in the build folder: the two
# DLLs and the script libraries under lib/, where the programs point Tcl at
# start-up (Tcl 8.6 cannot carry its scripts inside the executable). Copied
# at configure time; the release zip takes a trimmed copy of the same files.
file(COPY ${VEXTREL_MINGW_DEPS}/bin/tcl86.dll ${VEXTREL_MINGW_DEPS}/bin/tk86.dll
     DESTINATION ${CMAKE_BINARY_DIR}/bin)
file(COPY ${VEXTREL_MINGW_DEPS}/lib/tcl8.6 ${VEXTREL_MINGW_DEPS}/lib/tk8.6
          ${VEXTREL_MINGW_DEPS}/lib/tcl8
     DESTINATION ${CMAKE_BINARY_DIR}/bin/lib)
file(COPY ${PROJECT_SOURCE_DIR}/logos/ DESTINATION ${CMAKE_BINARY_DIR}/bin/logos)
