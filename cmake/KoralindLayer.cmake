# One static library per layer. Every .cpp below the layer's folder belongs to it, so adding a
# file never needs a CMake edit; headers are included by their path from the repository root.
# A layer with no sources yet is an interface library, so later layers can already name it.
# EXCLUDE names subfolders that build targets of their own (a Qt part of a layer without Qt).
function(koralind_add_layer name)
  cmake_parse_arguments(LAYER "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(excluded IN LISTS LAYER_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${excluded}/")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${LAYER_DEPENDS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${LAYER_DEPENDS})
  endif()
endfunction()

# One GoogleTest program per layer's test folder, registered with CTest as one test per test
# source file (cmake/KoralindTestsByFile.cmake). EXCLUDE names subfolders that hold test
# programs of their own.
function(koralind_add_test_suite name)
  cmake_parse_arguments(SUITE "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(excluded IN LISTS SUITE_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${excluded}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${SUITE_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
       "include([==[${PROJECT_SOURCE_DIR}/cmake/KoralindTestsByFile.cmake]==])
koralind_tests_by_file([==[$<TARGET_FILE:${name}>]==] [==[${name}]==]
                       [==[${CMAKE_CURRENT_SOURCE_DIR}]==]
                       [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_list.json]==]
                       [==[${CMAKE_BINARY_DIR}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
