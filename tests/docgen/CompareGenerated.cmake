# cmake -DGENERATED=FILE -DCOMMITTED=FILE -P CompareGenerated.cmake: the committed page must be
# the one the build made from the message catalogue.
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${GENERATED} ${COMMITTED} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${COMMITTED} is not the page made from the message catalogue (${GENERATED}); "
                      "run cmake --build BUILD_DIR --target update-docs and commit it")
endif()
