# The LV2 plug-in compiles a copy of JUCE 7.0.5's LV2 wrapper with our fixes applied
# (cmake/juce-lv2-wrapper.patch) in place of JUCE's own file. A JUCE whose file the patch does
# not fit stops the configuration here rather than build a plug-in without them.
function(kaldro_use_fixed_lv2_wrapper)
    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(original "${modules}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
    set(fixes "${PROJECT_SOURCE_DIR}/cmake/juce-lv2-wrapper.patch")
    set(work "${CMAKE_CURRENT_BINARY_DIR}/juce-lv2-wrapper")
    set(fixed "${work}/juce_LV2_Client.cpp")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${fixes}")

    find_program(KALDRO_PATCH patch REQUIRED)

    # JUCE's file has CRLF line ends, the patch LF.
    file(READ "${original}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(WRITE "${work}/original.cpp" "${text}")
    execute_process(
        COMMAND "${KALDRO_PATCH}" --silent --force --reject-file=- --output=${work}/patched.cpp
                "${work}/original.cpp" "${fixes}"
        RESULT_VARIABLE failed
        OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(failed)
        message(FATAL_ERROR "cmake/juce-lv2-wrapper.patch does not fit ${original}:\n${output}")
    endif()
    # Rewritten only when it changes, so a new configuration does not rebuild the wrapper.
    configure_file("${work}/patched.cpp" "${fixed}" COPYONLY)

    get_target_property(sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
    list(FILTER sources EXCLUDE REGEX "/juce_audio_plugin_client_LV2\\.cpp$")
    list(APPEND sources "${fixed}")
    set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()
