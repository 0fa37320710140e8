# Finds what the build links. Dear ImGui on every system: the static library that
# tools/build-deps.sh builds from Debian's source with 32-bit characters (build-deps/prefix on
# Linux, build-win-deps/prefix when cross-building), or vcpkg's port on Windows itself. The rest,
# Linux: Debian's packages through pkg-config; Windows: CMake packages from the same two places.
# They are wrapped in the Linux target names so that the targets link the same names everywhere.
if(NOT WIN32)
    list(APPEND CMAKE_PREFIX_PATH ${PROJECT_SOURCE_DIR}/build-deps/prefix)
    set(OpenGL_GL_PREFERENCE GLVND)
endif()
if(TAMBRIK_BUILD_GUI)
    find_package(imgui CONFIG)
    if(NOT imgui_FOUND)
        message(FATAL_ERROR "Dear ImGui with 32-bit characters is missing: tools/build-deps.sh linux "
                            "builds it into build-deps/prefix (tools/run.sh and tools/test.sh run it)")
    endif()
    # vcpkg puts the bindings' headers beside imgui.h, while the code names them as Debian lays
    # them out (backends/...): forward them when that folder is missing.
    get_target_property(imgui_includes imgui::imgui INTERFACE_INCLUDE_DIRECTORIES)
    find_file(TAMBRIK_IMGUI_BACKENDS backends/imgui_impl_glfw.h PATHS ${imgui_includes} NO_DEFAULT_PATH)
    if(NOT TAMBRIK_IMGUI_BACKENDS)
        foreach(header imgui_impl_glfw.h imgui_impl_opengl3.h)
            file(WRITE ${CMAKE_BINARY_DIR}/imgui-forward/backends/${header}
                "#pragma once\n#include <${header}>\n")
        endforeach()
        target_include_directories(imgui::imgui INTERFACE ${CMAKE_BINARY_DIR}/imgui-forward)
    endif()
endif()

# simdjson judges the store's reader in the tests, the fuzz target and the benchmarks; the program
# itself does not link it.
set(tambrik_judge_needed OFF)
if(TAMBRIK_BUILD_TESTS OR TAMBRIK_BUILD_BENCH OR TAMBRIK_FUZZ)
    set(tambrik_judge_needed ON)
endif()

if(WIN32)
    if(tambrik_judge_needed)
        find_package(simdjson CONFIG REQUIRED)
        add_library(PkgConfig::SIMDJSON INTERFACE IMPORTED)
        target_link_libraries(PkgConfig::SIMDJSON INTERFACE simdjson::simdjson)
    endif()
    if(TAMBRIK_BUILD_GUI)
        find_package(glfw3 CONFIG REQUIRED)
        find_package(OpenGL REQUIRED)
        add_library(PkgConfig::GLFW INTERFACE IMPORTED)
        target_link_libraries(PkgConfig::GLFW INTERFACE glfw)
    endif()
    return()
endif()

find_package(PkgConfig REQUIRED)
if(tambrik_judge_needed)
    pkg_check_modules(SIMDJSON REQUIRED IMPORTED_TARGET simdjson)
endif()
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
if(TAMBRIK_BUILD_GUI)
    # Only to find and raise the window of a copy already running.
    pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
    pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
    # The screen readers' bridge (AT-SPI2).
    pkg_check_modules(ATK REQUIRED IMPORTED_TARGET atk atk-bridge-2.0 atspi-2)
    find_package(OpenGL REQUIRED)
endif()
