# Our own code builds without warnings: every target of ours gets the framework's recommended
# warnings, and in the normal GCC build they are errors. The framework is not ours to mend: its
# headers are system headers here, and its own sources, compiled into the plug-in's targets, build
# with warnings off (GCC 12 finds dangling pointers and deprecated calls in them), so that a build
# shows only what is ours. Sanitizer builds leave the errors to the normal build, since
# instrumented code draws false alarms.
include_directories(SYSTEM ${JUCE_MODULES_DIR})
link_libraries(juce::juce_recommended_warning_flags)
set_property(SOURCE ${TUNDREL_FRAMEWORK_SOURCES} APPEND PROPERTY COMPILE_OPTIONS -w)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT TUNDREL_SANITIZE)
    add_compile_options(-Werror)
endif()
