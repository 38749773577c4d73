# cmake -DFROM=HOST_RUN -DTO=RUN -P copy-content.cmake: copies the data of the host's run folder
# (the archive, the music, the language pages, the setup art, the loose data and fonts) into the
# Windows run folder, leaving out the Linux programs and libraries. Files that did not change are
# not copied again.
if(NOT FROM OR NOT TO)
    message(FATAL_ERROR "copy-content.cmake needs FROM and TO")
endif()
file(GLOB_RECURSE files RELATIVE ${FROM} ${FROM}/*)
foreach(f ${files})
    get_filename_component(name ${f} NAME)
    if(name STREQUAL "intro" OR name MATCHES "\\.so$" OR name MATCHES "^\\.")
        continue()
    endif()
    get_filename_component(folder ${TO}/${f} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${FROM}/${f} ${TO}/${f} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cannot copy ${FROM}/${f} to ${TO}/${f}")
    endif()
endforeach()
