# Each tests/unit/*_test.cpp (no display) and tests/x11/*_test.cpp (each test
# starts its own Xvfb through tests/support) is one GoogleTest executable.
# A line "// link-wrap: sym1 sym2" in a test file wraps those symbols at link
# time (-Wl,--wrap=sym), so the test can stand in for a library's answer.
find_package(GTest REQUIRED)
include(GoogleTest)
find_library(XTST_LIB Xtst REQUIRED)

file(GLOB SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_library(velmora_testsupport STATIC ${SUPPORT_SOURCES})
target_link_libraries(velmora_testsupport PUBLIC velmora_host GTest::gtest X11::X11 X11::Xrandr ${XTST_LIB})
target_compile_definitions(velmora_testsupport PUBLIC
  VELMORA_BINARY="$<TARGET_FILE:velmora>"
  VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

foreach(kind unit x11)
  file(GLOB TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${kind}/*_test.cpp)
  foreach(src ${TEST_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    set(target ${kind}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE velmora_testsupport GTest::gtest_main)
    if(kind STREQUAL "x11")
      add_dependencies(${target} velmora)
    endif()
    file(STRINGS ${src} wrap_lines REGEX "^// link-wrap: ")
    foreach(line ${wrap_lines})
      string(REPLACE "// link-wrap: " "" syms "${line}")
      separate_arguments(syms)
      foreach(sym ${syms})
        target_link_options(${target} PRIVATE "-Wl,--wrap=${sym}")
      endforeach()
    endforeach()
    gtest_discover_tests(${target}
      TEST_PREFIX "${kind}."
      PROPERTIES LABELS ${kind} TIMEOUT 120
      DISCOVERY_TIMEOUT 30)
  endforeach()
endforeach()
