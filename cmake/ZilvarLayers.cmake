# One static library per layer, made of every .cpp in the layer's folder (not its subfolders).
function(zilvar_layer name dir)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE zilvar_warnings PUBLIC ${ARGN})
endfunction()

# One GoogleTest program per test folder, made of every .cpp in it.
function(zilvar_test_folder name dir)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE zilvar_warnings GTest::gtest_main ${ARGN})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS unit)
endfunction()
