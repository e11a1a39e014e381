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

# Manual pages carry the project's version.
foreach(page admission-record.1 hospital-db.8)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  set(VERSION ${PROJECT_VERSION})
  configure_file("${PROJECT_SOURCE_DIR}/docs/man/${page}" "${PROJECT_BINARY_DIR}/man/${page}" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/man/${page}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The user guide with its pictures, where the manual page points.
set(WARD_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/admission-record")
install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION ${WARD_DOC_DIR})
install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs/" DESTINATION ${WARD_DOC_DIR}
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "man" EXCLUDE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME admission-record)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ward program for a hospital admission's history, examination and vital signs")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Nurses and doctors record, for one admission at a time, the admission history and physical\n"
    "examination, the initial vital signs and an anatomical diagram, and print the admission record,\n"
    "the discharge summary, a medical examination report and the vital-signs history.\n"
    "Includes the hospital-db administration tool.")
set(CPACK_PACKAGE_CONTACT "Ward program maintainers <ward-maintainers@hospital.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Linked libraries are found by dpkg-shlibdeps; what is loaded at run time is named here: PostgreSQL's
# client library (loaded when a PostgreSQL session opens), Qt's SQLite driver, the display plugins
# and the fonts the windows are laid out with (the SVG image plugin comes with the linked SVG library).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpq5, libqt6sql6-sqlite, qt6-qpa-plugins, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "postgresql-client")
include(CPack)
