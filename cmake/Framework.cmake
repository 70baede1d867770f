# The framework (the system's JUCE 7.0.5 package) is compiled from a copy of its modules in the
# build folder, with the patches in cmake/juce-*.patch applied, so that the system's files stay
# untouched. The copy sits at a fixed place inside the build folder, which keeps compiler-cache
# hits across checkouts. It is made again only when the system package or a patch changes.

find_file(TUNDREL_JUCE_CONFIG JUCEConfig.cmake
    PATH_SUFFIXES lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-7.0.5 lib/cmake/JUCE-7.0.5
    REQUIRED)
get_filename_component(tundrel_juce_config_dir "${TUNDREL_JUCE_CONFIG}" DIRECTORY)

file(STRINGS "${TUNDREL_JUCE_CONFIG}" tundrel_juce_modules_line REGEX "^set\\(JUCE_MODULES_DIR \"[^\"]+\"")
string(REGEX REPLACE "^set\\(JUCE_MODULES_DIR \"([^\"]+)\".*" "\\1" TUNDREL_JUCE_SYSTEM_MODULES "${tundrel_juce_modules_line}")
if(NOT IS_DIRECTORY "${TUNDREL_JUCE_SYSTEM_MODULES}/juce_core")
    message(FATAL_ERROR "No JUCE modules found beside ${TUNDREL_JUCE_CONFIG}")
endif()

file(GLOB TUNDREL_JUCE_PATCHES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/juce-*.patch)
find_program(TUNDREL_PATCH_PROGRAM patch REQUIRED)

set(tundrel_juce_copy "${CMAKE_BINARY_DIR}/juce")
set(tundrel_juce_stamp "${tundrel_juce_copy}/stamp")

# The stamp names what the copy was made from: the package's config, this file and every patch.
set(tundrel_juce_origin "${TUNDREL_JUCE_SYSTEM_MODULES}")
foreach(file IN LISTS TUNDREL_JUCE_CONFIG CMAKE_CURRENT_LIST_FILE TUNDREL_JUCE_PATCHES)
    file(SHA256 "${file}" hash)
    string(APPEND tundrel_juce_origin "\n${file} ${hash}")
endforeach()

set(tundrel_juce_made_from "")
if(EXISTS "${tundrel_juce_stamp}")
    file(READ "${tundrel_juce_stamp}" tundrel_juce_made_from)
endif()

if(NOT tundrel_juce_made_from STREQUAL tundrel_juce_origin)
    message(STATUS "Copying the JUCE modules into ${tundrel_juce_copy} and applying our patches")
    file(REMOVE_RECURSE "${tundrel_juce_copy}")
    file(COPY "${TUNDREL_JUCE_SYSTEM_MODULES}/" DESTINATION "${tundrel_juce_copy}/modules")
    file(COPY "${tundrel_juce_config_dir}/" DESTINATION "${tundrel_juce_copy}/cmake")

    foreach(patch IN LISTS TUNDREL_JUCE_PATCHES)
        execute_process(
            COMMAND "${TUNDREL_PATCH_PROGRAM}" -p1 --forward --batch --quiet -i "${patch}"
            WORKING_DIRECTORY "${tundrel_juce_copy}/modules"
            RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            file(REMOVE_RECURSE "${tundrel_juce_copy}")
            message(FATAL_ERROR "${patch} does not apply to the JUCE modules in ${TUNDREL_JUCE_SYSTEM_MODULES}:\n${output}")
        endif()
    endforeach()

    # The package's config, pointed at the copy.
    file(READ "${tundrel_juce_copy}/cmake/JUCEConfig.cmake" config)
    string(REPLACE "${TUNDREL_JUCE_SYSTEM_MODULES}" "${tundrel_juce_copy}/modules" config "${config}")
    file(WRITE "${tundrel_juce_copy}/cmake/JUCEConfig.cmake" "${config}")

    file(WRITE "${tundrel_juce_stamp}" "${tundrel_juce_origin}")
endif()

# An earlier configure may have cached the system's package; this build always takes the copy.
set(JUCE_DIR "${tundrel_juce_copy}/cmake" CACHE PATH "The JUCE package config, pointed at the patched copy" FORCE)
find_package(JUCE 7.0.5 CONFIG REQUIRED)

# The VST3 interfaces that the framework bundles, for our own hosts.
set(TUNDREL_VST3_SDK_DIR "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")

# The framework's own sources, which the plug-in's targets compile (each module's root .cpp files).
file(GLOB TUNDREL_FRAMEWORK_SOURCES ${JUCE_MODULES_DIR}/*/*.cpp)
