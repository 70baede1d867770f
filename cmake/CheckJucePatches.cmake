# Test: every patch of the framework still applies to the system's JUCE modules, and the build's
# copy of the modules carries it.
#   cmake -DPATCH_PROGRAM=patch -DSYSTEM_MODULES=dir -DCOPIED_MODULES=dir -DPATCHES=a.patch;b.patch -P CheckJucePatches.cmake
if(NOT PATCHES)
    message(FATAL_ERROR "no patches given")
endif()

foreach(patch IN LISTS PATCHES)
    execute_process(COMMAND "${PATCH_PROGRAM}" -p1 --dry-run --batch --forward -i "${patch}"
        WORKING_DIRECTORY "${SYSTEM_MODULES}" RESULT_VARIABLE applies OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT applies EQUAL 0)
        message(FATAL_ERROR "${patch} no longer applies to ${SYSTEM_MODULES}:\n${output}")
    endif()

    # --force, not --batch: in batch mode patch takes an unapplied patch for a reversed one and
    # "reverses" it the other way, which would pass this check on an unpatched copy.
    execute_process(COMMAND "${PATCH_PROGRAM}" -p1 --dry-run --force --reverse -i "${patch}"
        WORKING_DIRECTORY "${COPIED_MODULES}" RESULT_VARIABLE applied OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT applied EQUAL 0)
        message(FATAL_ERROR "the modules in ${COPIED_MODULES} do not carry ${patch}:\n${output}")
    endif()
    message(STATUS "${patch}: applies to the system's modules and is applied in the build")
endforeach()
