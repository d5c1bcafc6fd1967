# What `cmake --install` puts under the prefix (DESTDIR is honoured): the
# programs, their man pages (compressed), and for the window programs the
# desktop entries, icons, AppStream metadata and the ZEB file type. Nothing
# from the tests or the benchmarks.
set(ZEB_HOMEPAGE "https://github.com/zebtools/zebtools" CACHE STRING
    "Home page named by the AppStream metadata and the package")
set(ZEB_MAINTAINER "ZEB tools developers <zebtools@users.noreply.github.com>" CACHE STRING
    "Maintainer of the Debian package")

set(ZEB_PROGRAMS zebconv zebtool)
if(ZEB_BUILD_GUI)
  list(APPEND ZEB_PROGRAMS zebview pinswap)
endif()
install(TARGETS ${ZEB_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The package's changelog names the release: its top entry must carry the
# project's version, and its date is the release date of the AppStream files.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog zeb_changelog_top LIMIT_COUNT 1)
if(NOT zeb_changelog_top MATCHES "^zebtools \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog must begin with an entry for version ${PROJECT_VERSION}: "
                      "${zeb_changelog_top}")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog zeb_changelog_dates REGEX "^ -- ")
list(GET zeb_changelog_dates 0 zeb_changelog_date)
if(NOT zeb_changelog_date MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: no date in '${zeb_changelog_date}'")
endif()
set(zeb_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND zeb_months "${CMAKE_MATCH_2}" zeb_month)
math(EXPR zeb_month "${zeb_month} + 1" OUTPUT_FORMAT DECIMAL)
math(EXPR zeb_day "${CMAKE_MATCH_1}" OUTPUT_FORMAT DECIMAL)
string(LENGTH "${zeb_month}" n)
if(n EQUAL 1)
  set(zeb_month "0${zeb_month}")
endif()
string(LENGTH "${zeb_day}" n)
if(n EQUAL 1)
  set(zeb_day "0${zeb_day}")
endif()
set(ZEB_RELEASE_DATE "${CMAKE_MATCH_3}-${zeb_month}-${zeb_day}")

# Man pages and the changelog, compressed as Debian wants them (gzip -9n:
# no name, no time stamp, so the bytes depend on the text only).
set(zeb_gz ${PROJECT_BINARY_DIR}/compressed)
function(zeb_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${zeb_gz}
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()
set(zeb_man_pages "")
foreach(p ${ZEB_PROGRAMS})
  zeb_gzip(${PROJECT_SOURCE_DIR}/man/${p}.1 ${zeb_gz}/${p}.1.gz)
  list(APPEND zeb_man_pages ${zeb_gz}/${p}.1.gz)
endforeach()
zeb_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${zeb_gz}/changelog.gz)
add_custom_target(compressed_docs ALL DEPENDS ${zeb_man_pages} ${zeb_gz}/changelog.gz)
install(FILES ${zeb_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${zeb_gz}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Everything `cmake --install` needs (scripts/package builds just this).
add_custom_target(installables DEPENDS ${ZEB_PROGRAMS} compressed_docs)

if(ZEB_BUILD_GUI)
  set(zeb_data ${PROJECT_SOURCE_DIR}/data)
  set(zeb_ids io.github.zebtools.zebview io.github.zebtools.pinswap)
  foreach(id ${zeb_ids})
    install(FILES ${zeb_data}/${id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    configure_file(${zeb_data}/${id}.metainfo.xml.in ${PROJECT_BINARY_DIR}/metainfo/${id}.metainfo.xml @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/metainfo/${id}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${zeb_data}/icons/${id}.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    foreach(size 16 24 32 48 64 128 256)
      install(FILES ${zeb_data}/icons/${size}x${size}/${id}.png
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
  endforeach()
  # The file type; update-mime-database (a trigger of the Debian package)
  # builds the database from it.
  install(FILES ${zeb_data}/zeb-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME io.github.zebtools.zeb.xml)
endif()

if(BUILD_TESTING)
  # Installs this tree into a temporary DESTDIR and checks it (file list,
  # --version, the validators); label "install".
  if(ZEB_BUILD_GUI)
    set(zeb_gui ON)
  else()
    set(zeb_gui OFF)
  endif()
  add_test(NAME install_tree
           COMMAND ${PROJECT_SOURCE_DIR}/packaging/tests/install_test.sh
                   ${PROJECT_BINARY_DIR} ${PROJECT_VERSION} ${zeb_gui})
  set_tests_properties(install_tree PROPERTIES LABELS install TIMEOUT 300)
  # Each man page lists every option of its program's help text.
  foreach(p ${ZEB_PROGRAMS})
    set(help_arg --help)
    if(p STREQUAL "zebconv")
      set(help_arg -h)
    endif()
    add_test(NAME man_page_options_${p}
             COMMAND ${PROJECT_SOURCE_DIR}/packaging/tests/man_options.sh
                     $<TARGET_FILE:${p}> ${PROJECT_SOURCE_DIR}/man/${p}.1 ${help_arg})
    set_tests_properties(man_page_options_${p} PROPERTIES LABELS install)
  endforeach()
endif()
