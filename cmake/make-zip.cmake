# cmake -DRUN=RUN -DSTAGE=FOLDER -DZIP=FILE -DSTRIP=STRIP -P make-zip.cmake: the Windows zip. Copies the
# programs (stripped of their debugging information) and the data of RUN into STAGE/ombrine and packs
# that folder into ZIP, ready to unpack and run.
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/ombrine)
file(GLOB entries RELATIVE ${RUN} ${RUN}/*)
foreach(e ${entries})
    if(e MATCHES "\\.(exe|dll)$")
        execute_process(COMMAND ${STRIP} -o ${STAGE}/ombrine/${e} ${RUN}/${e} RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "cannot strip ${RUN}/${e}")
        endif()
    elseif(e MATCHES "\\.(zdf|it|txt|bmp)$" OR e STREQUAL "data" OR e STREQUAL "font")
        file(COPY ${RUN}/${e} DESTINATION ${STAGE}/ombrine)
    endif()
endforeach()
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ombrine WORKING_DIRECTORY ${STAGE}
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cannot write ${ZIP}")
endif()
