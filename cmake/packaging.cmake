# Release packages, made by tools/package.sh. Two layouts of the same program:
# - "portable", for the Windows zip and the Linux tarball: one folder with the program, its
#   licence, the third-party notices and a read-me; the data file goes beside the program.
# - "system", for the .deb and for `cmake --install` on Linux: the program in lib/tambrik, a
#   launcher in bin that gives each user a copy of it in a folder of their own (the data file
#   lies beside the executable, and /usr/lib is not the user's to write), a desktop entry.
# cmake/package/per-generator.cmake picks the layout for each CPack generator.

set(package_files ${CMAKE_CURRENT_LIST_DIR}/package)
set(system_name linux)
if(WIN32)
    set(system_name windows)
endif()
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" package_processor)

# The portable layout. It is the only one on Windows; on Linux it is left out of a plain
# `cmake --install`, which installs the system layout.
set(portable_only_when_asked EXCLUDE_FROM_ALL)
if(WIN32)
    set(portable_only_when_asked "")
endif()
install(TARGETS tambrik RUNTIME DESTINATION . COMPONENT portable ${portable_only_when_asked})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt
        COMPONENT portable ${portable_only_when_asked})
install(FILES ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt DESTINATION .
        COMPONENT portable ${portable_only_when_asked})
install(FILES ${package_files}/README-${system_name}.txt DESTINATION . RENAME README.txt
        COMPONENT portable ${portable_only_when_asked})

if(NOT WIN32)
    install(TARGETS tambrik RUNTIME DESTINATION lib/tambrik COMPONENT system)
    install(PROGRAMS ${package_files}/launcher.sh DESTINATION bin RENAME tambrik COMPONENT system)
    install(FILES ${package_files}/tambrik.desktop DESTINATION share/applications COMPONENT system)
    install(FILES ${package_files}/tambrik.svg DESTINATION share/icons/hicolor/scalable/apps COMPONENT system)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt
            DESTINATION share/doc/tambrik COMPONENT system)
    install(FILES ${package_files}/README-system.txt DESTINATION share/doc/tambrik RENAME README.txt
            COMPONENT system)
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Тамбрик authors")
set(CPACK_PACKAGE_CONTACT "The Тамбрик authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Тамбрик: a list of short text records, kept in one JSON file")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR ZIP)
if(NOT WIN32)
    set(CPACK_GENERATOR TGZ DEB)
endif()

# Archives: one folder named like the file, e.g. tambrik-0.1-windows-x86_64/tambrik.exe.
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${system_name}-${package_processor})
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_PORTABLE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})

# The .deb: the system layout under /usr, its library dependencies found by dpkg-shlibdeps.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_SYSTEM_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_DEBIAN_SYSTEM_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A small desktop program: one list of short text records (add, edit in place,\ndelete, clear), a dark and a light theme, explicit and automatic save. Each\nuser's data is kept in ~/.local/share/${PROJECT_NAME}/app_data.json.")

set(CPACK_PROJECT_CONFIG_FILE ${package_files}/per-generator.cmake)
include(CPack)
