# Common compile settings of every target of the project.
add_library(znt_warnings INTERFACE)
target_compile_options(znt_warnings INTERFACE
    -Wall -Wextra -Wpedantic
    # Under the fuzzers (clang) the other compiler's warnings are shown but stop nothing.
    $<$<NOT:$<BOOL:${ZNT_BUILD_FUZZERS}>>:-Werror>
    -Wno-missing-field-initializers
    -ffp-contract=off
    # An interface slot of the same name as a base's is the component model's way.
    $<$<CXX_COMPILER_ID:Clang>:-Wno-overloaded-virtual>)

# znt_layer(NAME <target> SOURCES ... DEPENDS ...)
# A static layer of the library; position independent, hidden by default.
function(znt_layer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS;INCLUDES" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE znt_warnings ${ARG_PRIVATE_DEPENDS})
    if(ARG_INCLUDES)
        target_include_directories(${name} PUBLIC ${ARG_INCLUDES})
    endif()
endfunction()

# znt_test(<folder-label> <target> SOURCES ... DEPENDS ...)
# One GoogleTest executable, its tests labelled with the folder they test.
function(znt_test label name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} znt_test_support GTest::gtest GTest::gtest_main znt_warnings)
    gtest_discover_tests(${name} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
endfunction()
