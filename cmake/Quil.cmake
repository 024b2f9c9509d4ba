# quil_library(<target> <folder> [LINK libs...] [EXCLUDE files...])
# Builds every .cpp/.h of <folder> (not recursive) into a static library.
# A folder without sources yields an INTERFACE library so that dependents
# link the same way before and after the folder gets its first unit.
function(quil_library target folder)
  cmake_parse_arguments(QL "" "" "LINK;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h
       ${CMAKE_SOURCE_DIR}/${folder}/*.qrc)
  foreach(ex ${QL_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "/${ex}$")
  endforeach()
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/${folder} ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${QL_LINK})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/${folder} ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${QL_LINK})
  endif()
endfunction()

# quil_test(<name> <folder-under-tests> LINK libs...)
# One GoogleTest executable per folder, with the shared main.
function(quil_test name folder)
  cmake_parse_arguments(QT "" "" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE quil_testmain ${QT_LINK} GTest::gtest GTest::gmock Qt6::Test)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 300)
endfunction()
