# The self-contained app folder that scripts/package zips: bin/pelorin-helper, share/ and the
# bundle info file pelorin-bundle.json (id, version, build, architecture).
set(PELORIN_BUILD "0" CACHE STRING "Build number written into the bundle info file")

add_subdirectory(${CMAKE_SOURCE_DIR}/tools/sign-release)
add_subdirectory(${CMAKE_SOURCE_DIR}/tools/bundle-info)

# The bundle info file `output` of the given version, written by the bundle-info tool.
function(pelorin_bundle_info_file output version comment)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                $<TARGET_FILE:pelorin-bundle-info> ${output} ${PELORIN_APP_ID} ${version} ${PELORIN_BUILD}
        DEPENDS pelorin-bundle-info
        COMMENT "${comment}"
        VERBATIM)
endfunction()

set(pelorin_bundle_info ${CMAKE_BINARY_DIR}/pelorin-bundle.json)
pelorin_bundle_info_file(${pelorin_bundle_info} ${PELORIN_APP_VERSION} "Bundle info file")
add_custom_target(pelorin-bundle-info-file ALL DEPENDS ${pelorin_bundle_info})

# The demo's newer release: its program and its bundle info file, in next-release/ (scripts/run
# --demo puts them in place of the installed bundle's). Built only when asked for.
set(pelorin_next_bundle_info ${CMAKE_BINARY_DIR}/next-release/pelorin-bundle.json)
pelorin_bundle_info_file(${pelorin_next_bundle_info} ${PELORIN_NEXT_VERSION} "Bundle info file of the next release")
if(TARGET pelorin-helper-next)
    add_custom_target(pelorin-next-release DEPENDS pelorin-helper-next ${pelorin_next_bundle_info})
endif()

if(TARGET pelorin-helper)
    install(TARGETS pelorin-helper RUNTIME DESTINATION bin)
    install(FILES ${pelorin_bundle_info} DESTINATION .)
    # Named after the app id: desktops (and their shortcuts portal) know the app by that name.
    install(FILES ${CMAKE_SOURCE_DIR}/resources/app.pelorin.helper.desktop DESTINATION share/applications
        RENAME ${PELORIN_APP_ID}.desktop)
    if(EXISTS ${CMAKE_SOURCE_DIR}/resources/icons)
        install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/icons/ DESTINATION share/icons/hicolor/scalable/apps
            FILES_MATCHING PATTERN "*.svg")
    endif()
endif()

# The update tests sign a release with the tool, as the packaging does, and read the bundle info
# file this build installs.
if(TARGET pelorin_update_tests)
    target_compile_definitions(pelorin_update_tests PRIVATE
        PELORIN_SIGN_RELEASE_TOOL="$<TARGET_FILE:pelorin-sign-release>"
        PELORIN_BUNDLE_INFO_FOLDER="${CMAKE_BINARY_DIR}")
    add_dependencies(pelorin_update_tests pelorin-sign-release pelorin-bundle-info-file)
    # The fake bundles of the update tests hand the swap to the app's own swap mode.
    if(TARGET pelorin-helper)
        add_dependencies(pelorin_update_tests pelorin-helper)
    endif()
endif()
