# Some of JUCE 7.0.5's files are compiled as copies with our fixes applied (cmake/juce-*.patch) in
# place of JUCE's own. A JUCE whose file a patch does not fit stops the configuration here rather
# than build the instrument without them.

# Writes `fixed`: JUCE's file `original` with the patch `fixes` applied.
function(kaldro_patched_copy original fixes fixed)
    get_filename_component(work "${fixed}" DIRECTORY)
    get_filename_component(name "${fixed}" NAME)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${fixes}")
    find_program(KALDRO_PATCH patch REQUIRED)

    # JUCE's files have CRLF line ends, the patches LF.
    file(READ "${original}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(WRITE "${work}/${name}.original" "${text}")
    execute_process(
        COMMAND "${KALDRO_PATCH}" --silent --force --reject-file=- --output=${work}/${name}.patched
                "${work}/${name}.original" "${fixes}"
        RESULT_VARIABLE failed
        OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(failed)
        message(FATAL_ERROR "${fixes} does not fit ${original}:\n${output}")
    endif()
    # Rewritten only when it changes, so a new configuration does not rebuild it.
    configure_file("${work}/${name}.patched" "${fixed}" COPYONLY)
endfunction()

# The LV2 plug-in compiles a copy of the LV2 wrapper with cmake/juce-lv2-wrapper.patch applied.
function(kaldro_use_fixed_lv2_wrapper)
    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(fixed "${CMAKE_CURRENT_BINARY_DIR}/juce-lv2-wrapper/juce_LV2_Client.cpp")
    kaldro_patched_copy("${modules}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp"
                        "${PROJECT_SOURCE_DIR}/cmake/juce-lv2-wrapper.patch" "${fixed}")

    get_target_property(sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
    list(FILTER sources EXCLUDE REGEX "/juce_audio_plugin_client_LV2\\.cpp$")
    list(APPEND sources "${fixed}")
    set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()

# A module compiles with a copy of one of its files, `file` (a path inside the module), with the
# patch `fixes` applied: the module's own unity file, with that one include pointing at the copy
# and the others at JUCE's files. Called before the module's sources are claimed.
function(kaldro_use_fixed_module_file module file fixes)
    get_target_property(modules juce::${module} INTERFACE_JUCE_MODULE_PATH)
    set(dir "${modules}/${module}")
    set(work "${CMAKE_CURRENT_BINARY_DIR}/${module}-fixed")
    get_filename_component(name "${file}" NAME)
    kaldro_patched_copy("${dir}/${file}" "${PROJECT_SOURCE_DIR}/cmake/${fixes}" "${work}/${name}")

    file(READ "${dir}/${module}.cpp" text)
    string(REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${dir}/\\1\"" text "${text}")
    string(FIND "${text}" "\"${dir}/${file}\"" included)
    if(included EQUAL -1)
        message(FATAL_ERROR "${module}.cpp does not include ${file}")
    endif()
    string(REPLACE "\"${dir}/${file}\"" "\"${work}/${name}\"" text "${text}")
    file(WRITE "${work}/${module}.cpp.generated" "${text}")
    configure_file("${work}/${module}.cpp.generated" "${work}/${module}.cpp" COPYONLY)

    get_target_property(sources ${module} INTERFACE_SOURCES)
    list(FILTER sources EXCLUDE REGEX "/${module}\\.cpp$")
    list(APPEND sources "${work}/${module}.cpp")
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()
