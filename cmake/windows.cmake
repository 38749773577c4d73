# The Windows configuration, included by the top CMakeLists.txt when cross-building with
# cmake/mingw-w64.cmake: the libraries built for MinGW (zlib from Debian, libopenmpt from
# scripts/build-openmpt-mingw.sh, GoogleTest from Debian's sources), the host programs that make the
# data and the Linux references, and the Wine session the Windows test programs run in.
include(ExternalProject)

set(OMBRINE_RUN_DIR ${CMAKE_BINARY_DIR}/run)
file(MAKE_DIRECTORY ${OMBRINE_RUN_DIR})

# zlib: Debian's libz-mingw-w64-dev, the static archive (a self-contained .exe).
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# libopenmpt: built from Debian's source package into the build folder.
set(OMBRINE_OPENMPT_MINGW_DIR ${CMAKE_BINARY_DIR}/deps/openmpt CACHE PATH "libopenmpt built for MinGW")
if(NOT EXISTS ${OMBRINE_OPENMPT_MINGW_DIR}/lib/libopenmpt.a)
    message(FATAL_ERROR "libopenmpt for MinGW is missing in ${OMBRINE_OPENMPT_MINGW_DIR}: "
        "run scripts/build-openmpt-mingw.sh ${CMAKE_BINARY_DIR} (`make windows` does)")
endif()
add_library(Ombrine::openmpt STATIC IMPORTED)
set_target_properties(Ombrine::openmpt PROPERTIES
    IMPORTED_LOCATION ${OMBRINE_OPENMPT_MINGW_DIR}/lib/libopenmpt.a
    INTERFACE_INCLUDE_DIRECTORIES ${OMBRINE_OPENMPT_MINGW_DIR}/include
    INTERFACE_LINK_LIBRARIES "ole32;rpcrt4")

# libsndfile and libpng: built from Debian's source packages the same way (scripts/build-lib-mingw.sh).
# libpng is the same release as the Linux build's, against the same zlib, so a PNG has the same bytes.
foreach(lib sndfile png)
    set(OMBRINE_${lib}_MINGW_DIR ${CMAKE_BINARY_DIR}/deps/${lib})
endforeach()
set(OMBRINE_sndfile_ARCHIVE ${OMBRINE_sndfile_MINGW_DIR}/lib/libsndfile.a)
set(OMBRINE_png_ARCHIVE ${OMBRINE_png_MINGW_DIR}/lib/libpng16.a)
foreach(lib sndfile png)
    if(NOT EXISTS ${OMBRINE_${lib}_ARCHIVE})
        message(FATAL_ERROR "${lib} for MinGW is missing in ${OMBRINE_${lib}_MINGW_DIR}: "
            "run scripts/build-lib-mingw.sh ${lib} ${CMAKE_BINARY_DIR} (`make windows` does)")
    endif()
endforeach()

# The names the floors link on Linux (pkg-config targets), here for the MinGW libraries.
add_library(PkgConfig::ZLIB INTERFACE IMPORTED)
set_target_properties(PkgConfig::ZLIB PROPERTIES INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
add_library(PkgConfig::OPENMPT INTERFACE IMPORTED)
set_target_properties(PkgConfig::OPENMPT PROPERTIES INTERFACE_LINK_LIBRARIES Ombrine::openmpt)
add_library(PkgConfig::SNDFILE STATIC IMPORTED)
set_target_properties(PkgConfig::SNDFILE PROPERTIES
    IMPORTED_LOCATION ${OMBRINE_sndfile_ARCHIVE}
    INTERFACE_INCLUDE_DIRECTORIES ${OMBRINE_sndfile_MINGW_DIR}/include)
add_library(PkgConfig::PNG STATIC IMPORTED)
set_target_properties(PkgConfig::PNG PROPERTIES
    IMPORTED_LOCATION ${OMBRINE_png_ARCHIVE}
    INTERFACE_INCLUDE_DIRECTORIES ${OMBRINE_png_MINGW_DIR}/include/libpng16
    INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# M_PI and the other constants of math.h (hidden under strict C++20); A-functions of Win32 (the texts
# are ASCII/Latin-1), and no min/max macros.
add_compile_definitions(_USE_MATH_DEFINES WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# GoogleTest and GoogleMock from the sources of Debian's googletest package (GTest::gtest, ...).
set(OMBRINE_GOOGLETEST_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${OMBRINE_GOOGLETEST_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources are missing in ${OMBRINE_GOOGLETEST_DIR} "
        "(scripts/deps.sh --windows installs googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${OMBRINE_GOOGLETEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Host programs: the Linux configuration of this same tree in host/, built only for the targets the
# Windows build needs: the content (fonts, pictures, scenes, pages, music, setup art, the archive,
# all made by generators that never run under Wine), the Linux intro (the reference the Windows
# recording is compared with) and the reference music renderer linked with Debian's libopenmpt.
set(OMBRINE_HOST_DIR ${CMAKE_BINARY_DIR}/host)
set(OMBRINE_HOST_RUN_DIR ${OMBRINE_HOST_DIR}/run)
set(OMBRINE_HOST_TARGETS content intro gen_music openmpt_render)
set(OMBRINE_HOST_PROGRAMS ${OMBRINE_HOST_RUN_DIR}/intro ${OMBRINE_HOST_RUN_DIR}/dovra3.it)
# The setup art the dialog resources compile in.
set(OMBRINE_DIALOG_ART)
foreach(art emblem title arrow icon)
    list(APPEND OMBRINE_DIALOG_ART ${OMBRINE_HOST_RUN_DIR}/setup_${art}.bmp)
endforeach()
list(APPEND OMBRINE_HOST_PROGRAMS ${OMBRINE_DIALOG_ART})
foreach(t gen_music openmpt_render)
    list(APPEND OMBRINE_HOST_PROGRAMS ${OMBRINE_HOST_DIR}/bin/${t})
endforeach()
if(CMAKE_GENERATOR MATCHES "Unix Makefiles")
    set(host_build $(MAKE) -C <BINARY_DIR> ${OMBRINE_HOST_TARGETS})  # shares the jobs of this make
else()
    set(host_build ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${OMBRINE_HOST_TARGETS})
endif()
ExternalProject_Add(ombrine_host
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${OMBRINE_HOST_DIR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    BUILD_COMMAND ${host_build}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${OMBRINE_HOST_PROGRAMS})

# The data beside the Windows programs: the host's run folder without its Linux programs.
add_custom_target(content ALL
    COMMAND ${CMAKE_COMMAND} -DFROM=${OMBRINE_HOST_RUN_DIR} -DTO=${OMBRINE_RUN_DIR}
        -P ${PROJECT_SOURCE_DIR}/cmake/copy-content.cmake
    DEPENDS ombrine_host
    COMMENT "Copying the data made by the host generators" VERBATIM)

# Wine: one prefix per build folder, one session for a whole ctest run. Wine's service processes
# outlive the program that started them and keep its output open, which makes ctest wait for them; so
# the setup test starts the session with its output on /dev/null and the cleanup test ends it.
enable_testing()
set(OMBRINE_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
# The session's own Xvfb display (started by wine-session.sh): a number of this build folder's own, so
# two build folders never share one.
string(MD5 display_hash ${CMAKE_BINARY_DIR})
string(SUBSTRING ${display_hash} 0 2 display_hash)
math(EXPR display_number "0x${display_hash} % 100 + 300")
set(OMBRINE_WINE_DISPLAY ":${display_number}" CACHE STRING "X display of the Wine test session's Xvfb")
set(OMBRINE_WINE_ENV "WINEPREFIX=${OMBRINE_WINE_PREFIX};WINEARCH=win64;WINEDEBUG=fixme-all,-alsa;WINEDLLOVERRIDES=mscoree,mshtml=;DISPLAY=${OMBRINE_WINE_DISPLAY}")
find_program(OMBRINE_WINESERVER wineserver PATHS /usr/lib/wine)
if(CMAKE_CROSSCOMPILING_EMULATOR AND OMBRINE_WINESERVER)
    set(OMBRINE_WINE ON)
    set(session ${PROJECT_SOURCE_DIR}/cmake/wine-session.sh)
    add_test(NAME WineSessionStart COMMAND sh ${session} start ${CMAKE_CROSSCOMPILING_EMULATOR} ${OMBRINE_WINESERVER})
    add_test(NAME WineSessionEnd COMMAND sh ${session} stop ${CMAKE_CROSSCOMPILING_EMULATOR} ${OMBRINE_WINESERVER})
    set_tests_properties(WineSessionStart PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${OMBRINE_WINE_ENV}" LABELS wine)
    set_tests_properties(WineSessionEnd PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${OMBRINE_WINE_ENV}" LABELS wine)
else()
    set(OMBRINE_WINE OFF)
    message(STATUS "wine64 or wineserver not found: the Windows test programs are built but not run")
endif()

# ombrine_wine_test(TARGET [FILTER]): runs the Windows program TARGET (a GoogleTest program) under Wine
# as one test, all its tests or those FILTER (a --gtest_filter pattern) selects. Its tests are not
# listed one by one: listing them would start Wine while building.
function(ombrine_wine_test target)
    if(NOT OMBRINE_WINE)
        return()
    endif()
    set(filter "*")
    if(ARGC GREATER 1)
        set(filter "${ARGV1}")
    endif()
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1 --gtest_filter=${filter}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${target} PROPERTIES
        FIXTURES_REQUIRED wine ENVIRONMENT "${OMBRINE_WINE_ENV}" LABELS wine TIMEOUT 600)
endfunction()

# nlohmann/json (header only, for the tool): Debian's headers through a folder that holds only them,
# so no other host header reaches the cross build.
set(json_dir ${CMAKE_BINARY_DIR}/deps/json)
if(EXISTS /usr/include/nlohmann/json.hpp)
    file(MAKE_DIRECTORY ${json_dir}/include)
    file(CREATE_LINK /usr/include/nlohmann ${json_dir}/include/nlohmann SYMBOLIC)
    file(WRITE ${json_dir}/nlohmann_jsonConfig.cmake
        "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
        "    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
        "    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${json_dir}/include)\n"
        "endif()\n")
    file(WRITE ${json_dir}/nlohmann_jsonConfigVersion.cmake
        "set(PACKAGE_VERSION 3.11)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
    set(nlohmann_json_DIR ${json_dir} CACHE PATH "" FORCE)
endif()

# The dialog templates of the two libraries (src/platform/win32/*.rc) compile in the setup art and the
# libraries' icon, which is written from setup_icon.bmp (black transparent).
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(OMBRINE_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources)
set(OMBRINE_DIALOG_ICON ${OMBRINE_RESOURCE_DIR}/setup_icon.ico)
add_custom_command(OUTPUT ${OMBRINE_DIALOG_ICON}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${OMBRINE_RESOURCE_DIR}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/bmp-to-ico.py ${OMBRINE_HOST_RUN_DIR}/setup_icon.bmp
        ${OMBRINE_DIALOG_ICON}
    DEPENDS ombrine_host ${OMBRINE_HOST_RUN_DIR}/setup_icon.bmp ${CMAKE_CURRENT_LIST_DIR}/bmp-to-ico.py
    COMMENT "Writing the libraries' icon" VERBATIM)
add_custom_target(windows_dialog_art DEPENDS ${OMBRINE_DIALOG_ICON})
set(OMBRINE_WIN32_DIR ${PROJECT_SOURCE_DIR}/src/platform/win32)
# ombrine_dialog_resources(TARGET RC...): compiles the resource files RC (names in src/platform/win32, or
# full paths) into TARGET, after the art they take in.
function(ombrine_dialog_resources target)
    foreach(rc ${ARGN})
        set(file ${rc})
        if(NOT IS_ABSOLUTE ${file})
            set(file ${OMBRINE_WIN32_DIR}/${rc})
        endif()
        set_property(SOURCE ${file} TARGET_DIRECTORY ${target} APPEND PROPERTY INCLUDE_DIRECTORIES
            ${OMBRINE_WIN32_DIR} ${OMBRINE_HOST_RUN_DIR} ${OMBRINE_RESOURCE_DIR})
        set_property(SOURCE ${file} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS
            ${OMBRINE_DIALOG_ART} ${OMBRINE_DIALOG_ICON} ${OMBRINE_WIN32_DIR}/dlgart.rc ${OMBRINE_WIN32_DIR}/setup.rc
            ${OMBRINE_WIN32_DIR}/extra.rc)
        target_sources(${target} PRIVATE ${file})
    endforeach()
    add_dependencies(${target} windows_dialog_art)
endfunction()

add_subdirectory(src)
# The setup window and its About box, and the start menu: dialogs from templates.
ombrine_dialog_resources(ombrine_setup setup.rc)
ombrine_dialog_resources(ombrine_extra extra.rc)
# The two libraries as Windows names them (ombrine.dll, extra.dll: no "lib" prefix), each exporting
# only its own functions (a module-definition file lists them; the visibility attributes of the
# sources mean nothing to PE files).
set_target_properties(ombrine_setup ombrine_extra PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${OMBRINE_RUN_DIR})
target_sources(ombrine_setup PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ombrine.def)
target_sources(ombrine_extra PRIVATE ${CMAKE_CURRENT_LIST_DIR}/extra.def)
# The tool, ombrine.exe, beside the program.
add_subdirectory(tools/ombrine)
set_target_properties(ombrine PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${OMBRINE_RUN_DIR})

# intro-windows.zip: the programs, the two libraries and the data, to unpack and run on Windows.
find_program(OMBRINE_MINGW_STRIP ${OMBRINE_MINGW_TRIPLET}-strip REQUIRED)
add_custom_target(windows_zip ALL
    COMMAND ${CMAKE_COMMAND} -DRUN=${OMBRINE_RUN_DIR} -DSTAGE=${CMAKE_BINARY_DIR}/zip
        -DZIP=${CMAKE_BINARY_DIR}/intro-windows.zip -DSTRIP=${OMBRINE_MINGW_STRIP}
        -P ${CMAKE_CURRENT_LIST_DIR}/make-zip.cmake
    DEPENDS intro ombrine_setup ombrine_extra ombrine content
    COMMENT "Packing intro-windows.zip" VERBATIM)
add_subdirectory(tests/windows)
