# Writes OUTPUT as INPUT compressed the way Debian wants documentation
# (gzip -9n: no name, no time stamp, so the same input gives the same
# bytes). With SCDOC set, INPUT is an scdoc source: PROJECT_VERSION is put
# in its @PROJECT_VERSION@ and it is turned into a manual page first, dated
# SOURCE_DATE_EPOCH (the release's changelog date, not the build's).
#   cmake -DINPUT=... -DOUTPUT=... -DGZIP=... [-DSCDOC=... -DPROJECT_VERSION=...
#         -DSOURCE_DATE_EPOCH=...] -P compressed_doc.cmake
cmake_minimum_required(VERSION 3.25)
set(plain ${OUTPUT}.tmp)
if(SCDOC)
  file(READ ${INPUT} source)
  string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" source "${source}")
  file(WRITE ${OUTPUT}.scd "${source}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH} ${SCDOC}
                  INPUT_FILE ${OUTPUT}.scd OUTPUT_FILE ${plain} ERROR_VARIABLE error
                  RESULT_VARIABLE rc)
  file(REMOVE ${OUTPUT}.scd)
  if(NOT rc EQUAL 0)
    file(REMOVE ${plain})
    message(FATAL_ERROR "scdoc cannot read ${INPUT}: ${error}")
  endif()
else()
  file(COPY_FILE ${INPUT} ${plain})
endif()
execute_process(COMMAND ${GZIP} -9n -c ${plain} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE rc)
file(REMOVE ${plain})
if(NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip failed on ${INPUT}")
endif()
