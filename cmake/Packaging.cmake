# The Debian package: what is installed where, and how CPack builds it
# (scripts/package). Included once, after every target is defined.
#
# Layout under /usr:
#   lib/quarnel/          the executables and libPortvane.so together, since
#                         Quarnel loads the start-up library from its own folder
#   bin/                  links to them; a program finds its folder through its
#                         real path (/proc/self/exe), so the links need no wrapper
#   share/Vostrel/        the shared documents folder, with the marker win7.ini:
#                         options.ini and BaseList.ini then live in each user's
#                         config folder (~/.config/Vostrel), not in lib/quarnel
#   share/applications/, share/icons/hicolor/, share/man/man1/

set(QUARNEL_PACKAGE_PREFIX /usr)
set(QUARNEL_PROGRAM_FOLDER lib/quarnel)
set(QUARNEL_SHARED_FOLDER share/Vostrel)

install(TARGETS quarnel quarnel-transfer vostrel-db RUNTIME DESTINATION ${QUARNEL_PROGRAM_FOLDER})
install(TARGETS Portvane LIBRARY DESTINATION ${QUARNEL_PROGRAM_FOLDER})

set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${packaging_dir}/bin)
foreach(program quarnel quarnel-transfer vostrel-db)
  file(CREATE_LINK ../${QUARNEL_PROGRAM_FOLDER}/${program} ${packaging_dir}/bin/${program} SYMBOLIC)
  install(FILES ${packaging_dir}/bin/${program} DESTINATION bin)
endforeach()

# The folders of the shared-documents layout are the package's own, so that a
# start as root does not leave folders behind in /usr/share after a purge.
install(FILES packaging/win7.ini DESTINATION ${QUARNEL_SHARED_FOLDER})
foreach(folder Base Image Logs Settings Backup Report Report/WhsDoc)
  install(DIRECTORY DESTINATION ${QUARNEL_SHARED_FOLDER}/${folder})
endforeach()

install(FILES packaging/quarnel.desktop DESTINATION share/applications)

# The icon is the database choice window's own picture, drawn by the same code.
add_executable(quarnel-export-icon packaging/ExportIcon.cpp)
target_link_libraries(quarnel-export-icon PRIVATE quarnel_startup)
set(icons)
foreach(size 16 32 48 64 128 256)
  set(icon ${packaging_dir}/icons/${size}x${size}/quarnel.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_dir}/icons/${size}x${size}
    COMMAND quarnel-export-icon ${size} ${icon}
    DEPENDS quarnel-export-icon
    COMMENT "Drawing the ${size}x${size} icon")
  install(FILES ${icon} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  list(APPEND icons ${icon})
endforeach()

# Manual pages are made from the built programs' own --help, the one source.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(man_pages)
function(quarnel_man_page program summary)
  set(page ${packaging_dir}/man/${program}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_dir}/man
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/packaging/help-to-man.py
            --program $<TARGET_FILE:${program}> --name ${program} --version ${PROJECT_VERSION}
            "--summary=${summary}" --output ${page}
    DEPENDS ${program} ${CMAKE_SOURCE_DIR}/packaging/help-to-man.py
    COMMENT "Making the manual page of ${program}")
  install(FILES ${page} DESTINATION share/man/man1)
  set(man_pages ${man_pages} ${page} PARENT_SCOPE)
endfunction()
quarnel_man_page(quarnel-transfer "")
quarnel_man_page(vostrel-db "vostrel-db - makes, fills and compares Vostrel databases")
add_custom_target(quarnel_package_files ALL DEPENDS ${icons} ${man_pages})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarnel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vostrel <support@vostrel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vostrel administrator's tool: SQL console, Excel export, database transfer")
set(CPACK_PACKAGE_DESCRIPTION "Quarnel runs SQL on a Vostrel database, exports a query's rows to an Excel 4.0 \
file and transfers a whole Vostrel database into another one of the same version.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${QUARNEL_PACKAGE_PREFIX})
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_amd64)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
# Libraries come from what the binaries link; the rest is what they run.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "odbcinst, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "odbc-mariadb, qt6-translations-l10n, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
