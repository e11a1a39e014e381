# Install layout and the Debian package.
#
# The program reads its two report files from its own folder, so it lives with them in
# lib/admission-record; bin/admission-record is a link to it (Qt resolves the link when it
# asks for the program's folder).
include(GNUInstallDirs)

set(WARD_PROGRAM_DIR "lib/admission-record")
set(WARD_APP_ID "org.hospitalward.AdmissionRecord")

install(TARGETS admission-record RUNTIME DESTINATION ${WARD_PROGRAM_DIR})
install(FILES "${PROJECT_SOURCE_DIR}/resources/reports/NewClaimForm3_Front.rpt"
              "${PROJECT_SOURCE_DIR}/resources/reports/Discharge Summary.rpt"
        DESTINATION ${WARD_PROGRAM_DIR})
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK \"../${WARD_PROGRAM_DIR}/admission-record\"
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/admission-record\" SYMBOLIC)")
install(TARGETS hospital-db RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES "${PROJECT_SOURCE_DIR}/resources/desktop/${WARD_APP_ID}.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${PROJECT_SOURCE_DIR}/resources/desktop/${WARD_APP_ID}.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${PROJECT_SOURCE_DIR}/resources/desktop/${WARD_APP_ID}.svg"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Launchers and menus that cannot draw SVG take the picture of their size.
foreach(size 16 22 24 32 48 64 128 256 512)
  install(FILES "${PROJECT_SOURCE_DIR}/resources/desktop/icons/${size}.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${WARD_APP_ID}.png)
endforeach()

# Compressed the way Debian wants it: best compression, no time stamp in the header.
function(ward_gzip source target)
  add_custom_command(OUTPUT "${target}" COMMAND gzip -9nc "${source}" > "${target}" DEPENDS "${source}" VERBATIM)
endfunction()

# Manual pages carry the project's version.
set(ward_compressed_docs)
foreach(page admission-record.1 hospital-db.8)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  set(VERSION ${PROJECT_VERSION})
  configure_file("${PROJECT_SOURCE_DIR}/docs/man/${page}" "${PROJECT_BINARY_DIR}/man/${page}" @ONLY)
  ward_gzip("${PROJECT_BINARY_DIR}/man/${page}" "${PROJECT_BINARY_DIR}/man/${page}.gz")
  list(APPEND ward_compressed_docs "${PROJECT_BINARY_DIR}/man/${page}.gz")
  install(FILES "${PROJECT_BINARY_DIR}/man/${page}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The user guide with its pictures, where the manual page points.
set(WARD_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/admission-record")
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/packaging/debian/copyright" DESTINATION ${WARD_DOC_DIR})
configure_file("${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in" "${PROJECT_BINARY_DIR}/packaging/changelog" @ONLY)
ward_gzip("${PROJECT_BINARY_DIR}/packaging/changelog" "${PROJECT_BINARY_DIR}/packaging/changelog.gz")
list(APPEND ward_compressed_docs "${PROJECT_BINARY_DIR}/packaging/changelog.gz")
install(FILES "${PROJECT_BINARY_DIR}/packaging/changelog.gz" DESTINATION ${WARD_DOC_DIR})
add_custom_target(ward_compressed_docs ALL DEPENDS ${ward_compressed_docs})
install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs/" DESTINATION ${WARD_DOC_DIR}
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "man" EXCLUDE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME admission-record)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ward program for a hospital admission's history, examination and vital signs")
# Debian shows the description in 80 columns: no line longer than that.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Nurses and doctors record, for one admission at a time, the admission\n"
    "history and physical examination, the initial vital signs and an anatomical\n"
    "diagram, and print the admission record, the discharge summary, a medical\n"
    "examination report and the vital-signs history.\n"
    "Includes the hospital-db administration tool.")
set(CPACK_PACKAGE_CONTACT "Ward program maintainers <ward-maintainers@hospital.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The debugging symbols go into a package of their own (admission-record-dbgsym); the packager
# strips the programs once it has taken their symbols out, so nothing is stripped before.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Linked libraries are found by dpkg-shlibdeps; what is loaded at run time is named here: PostgreSQL's
# client library (loaded when a PostgreSQL session opens), Qt's SQLite driver, the display plugins
# and the fonts the windows are laid out with (the SVG image plugin comes with the linked SVG library).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpq5, libqt6sql6-sqlite, qt6-qpa-plugins, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "postgresql-client")
include(CPack)
