# A sanitizer build instruments the product library and the test binary:
#   -DTUNDREL_SANITIZE=address,undefined   AddressSanitizer and UndefinedBehaviorSanitizer
#   -DTUNDREL_SANITIZE=thread              ThreadSanitizer
# It runs the tests that work in-process; those that load the built module or run the built tools
# (and the benchmarks) belong to the normal build. tools/test.sh runs the first, tools/tsan.sh the
# second; tools/sanitizers/ holds their run-time options and the known framework reports.
set(TUNDREL_SANITIZE "" CACHE STRING "Sanitizers for the library and the tests: address,undefined or thread")
# A normal (Release) build folder of the same sources: the sanitizer build then links that build's
# compiled framework instead of compiling an instrumented copy, which halves its time. Our own code
# stays fully instrumented, and the allocator (use after free, leaks) covers every allocation; only
# faults inside the framework's own code go unseen.
set(TUNDREL_SANITIZE_FRAMEWORK_FROM "" CACHE PATH "Normal build folder whose compiled framework a sanitizer build links")

if(TUNDREL_SANITIZE)
    # -O1 keeps reports close to the source at a bearable speed; line tables name the lines. The
    # framework adds -O3 to Release builds, so a sanitizer build is always RelWithDebInfo.
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
    set(CMAKE_BUILD_TYPE RelWithDebInfo)
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")

    add_compile_options(-fsanitize=${TUNDREL_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${TUNDREL_SANITIZE})
    if(TUNDREL_SANITIZE MATCHES "undefined")
        # Undefined behaviour in our code stops the run like a memory fault does. In the
        # framework's own sources it goes through the runtime, which stops too (halt_on_error)
        # unless tools/sanitizers/suppressions.txt names it as known and harmless.
        add_compile_options(-fno-sanitize-recover=undefined)
        set_property(SOURCE ${TUNDREL_FRAMEWORK_SOURCES} APPEND PROPERTY COMPILE_OPTIONS -fsanitize-recover=undefined)
    endif()
    if(TUNDREL_SANITIZE_FRAMEWORK_FROM)
        file(GLOB tundrel_framework_objects
            "${TUNDREL_SANITIZE_FRAMEWORK_FROM}/CMakeFiles/Tundrel.dir/juce/modules/*/*.cpp.o")
        if(NOT tundrel_framework_objects)
            message(FATAL_ERROR "No compiled framework in ${TUNDREL_SANITIZE_FRAMEWORK_FROM}: build it first")
        endif()
        set_property(SOURCE ${TUNDREL_FRAMEWORK_SOURCES} PROPERTY HEADER_FILE_ONLY ON)
        cmake_language(DEFER CALL target_sources Tundrel PRIVATE ${tundrel_framework_objects})
    endif()
    if(TUNDREL_SANITIZE MATCHES "thread")
        # A function with CPU-specific clones gets a resolver that the loader runs before
        # ThreadSanitizer's runtime is up; its instrumented entry would crash the program at start.
        # Memory accesses in such files stay instrumented.
        file(GLOB_RECURSE tundrel_sources ${CMAKE_SOURCE_DIR}/src/*.cpp)
        foreach(source IN LISTS tundrel_sources)
            file(STRINGS "${source}" clones REGEX "target_clones")
            if(clones)
                set_property(SOURCE "${source}" APPEND PROPERTY COMPILE_OPTIONS --param=tsan-instrument-func-entry-exit=0)
            endif()
        endforeach()
    endif()
endif()
