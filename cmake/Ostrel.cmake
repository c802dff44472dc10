# One library target per source folder; its sources are the folder's files, so adding a class
# needs no CMake edit. A folder without sources yet gives an interface target.
function(ostrel_add_library target)
    cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    foreach(excluded ${ARG_EXCLUDE})
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
    set(has_code FALSE)
    foreach(s ${sources})
        if(s MATCHES "\\.cpp$")
            set(has_code TRUE)
        endif()
    endforeach()
    if(has_code)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
    endif()
endfunction()

# The tests' own code builds unoptimised: the libraries under test keep the build type's flags, and
# a clean build with tests stays quick on small machines.
set(OSTREL_TEST_CXX_FLAGS "-O0 -g0" CACHE STRING "Extra compiler flags for the tests' own code")
separate_arguments(OSTREL_TEST_CXX_FLAGS_LIST UNIX_COMMAND "${OSTREL_TEST_CXX_FLAGS}")

# Programs that publish start the renderer found in their own folder: a link to it stands beside
# the calling folder's programs.
function(ostrel_link_renderer)
    file(CREATE_LINK ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ostrel-render ${CMAKE_CURRENT_BINARY_DIR}/ostrel-render SYMBOLIC)
endfunction()

# Programs that write and flush thousands of files wait on the disk more than on the processor:
# about a minute on two busy cores, several where builds beside them write too. Their limit
# leaves room for that.
set(OSTREL_DISK_BOUND_TESTS tst_commandline tst_writelimits)

# One Qt Test executable per tst_*.cpp of the calling folder; testsupport*.cpp/.h there are shared
# helpers. Each test runs headless with its own settings and home folder, so no test touches the
# real user's configuration. With RENDERER the renderer stands beside the folder's programs.
function(ostrel_add_tests)
    cmake_parse_arguments(ARG "RENDERER" "" "LIBS" ${ARGN})
    if(ARG_RENDERER)
        ostrel_link_renderer()
    endif()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    # Shared test helpers are compiled once per folder, not once per test.
    file(GLOB helper_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testsupport*.cpp)
    set(support_target)
    if(helper_sources)
        get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
        set(support_target ostrel_testsupport_${folder})
        add_library(${support_target} STATIC ${helper_sources})
        target_link_libraries(${support_target} PUBLIC Qt6::Test ${ARG_LIBS})
        target_compile_options(${support_target} PRIVATE ${OSTREL_TEST_CXX_FLAGS_LIST})
        target_include_directories(${support_target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
            ${CMAKE_SOURCE_DIR}/tests/common)
    endif()
    foreach(test_source ${tests})
        get_filename_component(name ${test_source} NAME_WE)
        add_executable(${name} ${test_source})
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        target_link_libraries(${name} PRIVATE Qt6::Test ${support_target} ${ARG_LIBS})
        target_compile_options(${name} PRIVATE ${OSTREL_TEST_CXX_FLAGS_LIST})
        target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
        target_compile_definitions(${name} PRIVATE
            OSTREL_BINARY="$<TARGET_FILE_DIR:ostrel>/ostrel"
            OSTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
            OSTREL_RESOURCES_DIR="${OSTREL_RESOURCES_DIR}")
        if(ARG_RENDERER)
            add_dependencies(${name} ostrel-render)
        endif()
        add_test(NAME ${name} COMMAND ${name})
        set(home ${CMAKE_CURRENT_BINARY_DIR}/home/${name})
        set(timeout 300)
        if(name IN_LIST OSTREL_DISK_BOUND_TESTS)
            set(timeout 900)
        endif()
        set_tests_properties(${name} PROPERTIES
            TIMEOUT ${timeout}
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_CACHE_HOME=${home}/.cache;XDG_DATA_HOME=${home}/.local/share;XDG_RUNTIME_DIR=${home}/.runtime;TOV_LOG_FILE=")
        file(MAKE_DIRECTORY ${home}/.config ${home}/.runtime)
        file(CHMOD ${home}/.runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    endforeach()
endfunction()

# One Google Benchmark program per bench_*.cpp of the calling folder.
function(ostrel_add_benchmarks)
    cmake_parse_arguments(ARG "RENDERER" "" "LIBS" ${ARGN})
    find_package(benchmark REQUIRED)
    if(ARG_RENDERER)
        ostrel_link_renderer()
    endif()
    file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench_*.cpp)
    foreach(bench_source ${benches})
        get_filename_component(name ${bench_source} NAME_WE)
        add_executable(${name} ${bench_source})
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
        # Compiler launchers may shorten __FILE__ to a relative path; the source tree is named here.
        target_compile_definitions(${name} PRIVATE OSTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
        if(ARG_RENDERER)
            add_dependencies(${name} ostrel-render)
        endif()
    endforeach()
endfunction()
