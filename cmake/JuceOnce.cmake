# JUCE modules are interface libraries: every target that links one compiles its sources
# again. To compile each module once, a module's sources are handed only to the target that
# claims it (property KALDRO_OWNS_<module>); every other consumer gets its headers and flags.
function(kaldro_claim_juce_sources module)
    get_target_property(sources ${module} INTERFACE_SOURCES)
    if(NOT sources)
        return()
    endif()
    set(guarded)
    foreach(source IN LISTS sources)
        list(APPEND guarded "$<$<BOOL:$<TARGET_PROPERTY:KALDRO_OWNS_${module}>>:${source}>")
    endforeach()
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "${guarded}")
endfunction()

# A static library that compiles the listed modules and passes their headers and flags on.
function(kaldro_add_juce_library name)
    cmake_parse_arguments(ARG "" "" "OWNS" ${ARGN})
    add_library(${name} STATIC)
    foreach(module IN LISTS ARG_OWNS)
        kaldro_claim_juce_sources(${module})
        set_target_properties(${name} PROPERTIES KALDRO_OWNS_${module} TRUE)
        target_link_libraries(${name} PUBLIC juce::${module})
    endforeach()
    target_link_libraries(${name} PRIVATE juce::juce_recommended_config_flags)
    target_compile_definitions(${name} PUBLIC JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
    set_target_properties(${name} PROPERTIES
        VISIBILITY_INLINES_HIDDEN TRUE C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
endfunction()
