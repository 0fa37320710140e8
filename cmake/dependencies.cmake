# Finds what the build links. Linux: Debian's packages through pkg-config. Windows: CMake
# packages, from vcpkg on Windows itself or from tools/windows/build-deps.sh when cross-building;
# they are wrapped in the Linux target names so that the targets link the same names everywhere.
if(WIN32)
    find_package(simdjson CONFIG REQUIRED)
    add_library(PkgConfig::SIMDJSON INTERFACE IMPORTED)
    target_link_libraries(PkgConfig::SIMDJSON INTERFACE simdjson::simdjson)
    if(TAMBRIK_BUILD_GUI)
        find_package(glfw3 CONFIG REQUIRED)
        find_package(imgui CONFIG REQUIRED)
        find_package(OpenGL REQUIRED)
        add_library(PkgConfig::IMGUI INTERFACE IMPORTED)
        target_link_libraries(PkgConfig::IMGUI INTERFACE imgui::imgui)
        # vcpkg puts the bindings' headers beside imgui.h, while the code names them as Debian
        # lays them out (backends/...): forward them when that folder is missing.
        get_target_property(imgui_includes imgui::imgui INTERFACE_INCLUDE_DIRECTORIES)
        find_file(TAMBRIK_IMGUI_BACKENDS backends/imgui_impl_glfw.h PATHS ${imgui_includes} NO_DEFAULT_PATH)
        if(NOT TAMBRIK_IMGUI_BACKENDS)
            foreach(header imgui_impl_glfw.h imgui_impl_opengl3.h)
                file(WRITE ${CMAKE_BINARY_DIR}/imgui-forward/backends/${header}
                    "#pragma once\n#include <${header}>\n")
            endforeach()
            target_include_directories(PkgConfig::IMGUI INTERFACE ${CMAKE_BINARY_DIR}/imgui-forward)
        endif()
        add_library(PkgConfig::GLFW INTERFACE IMPORTED)
        target_link_libraries(PkgConfig::GLFW INTERFACE glfw)
    endif()
    return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(SIMDJSON REQUIRED IMPORTED_TARGET simdjson)
if(NOT WIN32)
    pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
    # Only to find and raise the window of a copy already running.
    pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
endif()
if(TAMBRIK_BUILD_GUI)
    pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui stb)
    pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
    set(OpenGL_GL_PREFERENCE GLVND)
    find_package(OpenGL REQUIRED)
endif()
