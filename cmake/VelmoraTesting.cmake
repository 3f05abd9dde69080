include(GoogleTest)

# Where tests find the built programs, the seed data folder and their own fixture files.
function(velmora_test_locations target)
  target_compile_definitions(${target} PRIVATE
    VELMORA_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    VELMORA_SEED_DIR="${CMAKE_BINARY_DIR}/data"
    VELMORA_TESTS_DIR="${PROJECT_SOURCE_DIR}/tests")
endfunction()

# Engine tests: GoogleTest, linked to the engine only (no Qt). One executable per layer, holding
# every *_test.cpp of its folder.
function(velmora_engine_tests name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE velmora_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  velmora_test_locations(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# Tests of the Qt adapters and end-to-end tests: they may link Qt and start real servers, so
# they run one at a time.
function(velmora_qt_tests name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE velmora_test_support velmora_qtplatform GTest::gtest GTest::gmock GTest::gtest_main)
  velmora_test_locations(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen RUN_SERIAL TRUE)
endfunction()

# Window tests: Qt Test, one executable per *_test.cpp of the folder, with a settings folder of
# their own; they run one at a time. They draw on the offscreen platform, or with XVFB (tests that
# play cards with the web engine) on a virtual X display of their own.
function(velmora_window_tests folder)
  cmake_parse_arguments(ARG "XVFB" "" "" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  if(ARG_XVFB)
    find_program(XVFB_RUN xvfb-run REQUIRED)
    set(launcher ${XVFB_RUN} -a -s "-screen 0 1280x1024x24")
    # For the same tests run again under other conditions.
    set(VELMORA_XVFB_LAUNCHER ${launcher} PARENT_SCOPE)
    set(platform "")
    set(timeout 600)
  else()
    set(launcher "")
    set(platform "QT_QPA_PLATFORM=offscreen;")
    set(timeout 120)
  endif()
  foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME_WE)
    set(target ${folder}_${name})
    add_executable(${target} ${source})
    target_link_libraries(${target} PRIVATE velmora_test_support velmora_ui Qt6::Test)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    velmora_test_locations(${target})
    add_test(NAME ${target} COMMAND ${launcher} $<TARGET_FILE:${target}>)
    set_tests_properties(${target} PROPERTIES RUN_SERIAL TRUE TIMEOUT ${timeout}
      ENVIRONMENT "${platform}XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/${target}-config")
  endforeach()
endfunction()
