# Shared build rules: warnings as errors, strict IEEE arithmetic, hidden visibility, optional
# sanitizers, and one GoogleTest binary per subsystem made from its tests/ folder.

option(QMX_CONVERSION_WARNINGS "Warn (as errors) about implicit narrowing and sign conversions in the libraries" ON)

set(QMX_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Wformat=2 -Wimplicit-fallthrough -Werror)
# GCC 12 at -O3 reports a false -Wrestrict inside libstdc++ wherever a literal is added to a
# std::string (its bug 105329); later compilers do not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QMX_WARNINGS -Wno-restrict)
endif()
set(QMX_FP_FLAGS -ffp-contract=off -fno-fast-math)
# Only what a library marks is exported: QMX_PLATFORM_API_BEGIN/END (platform/types.h,
# cmake/PlatformApi.cmake) around the platform's public declarations, QMX_EXPORT (core/export.h)
# on the module's entries.
set(QMX_VISIBILITY_FLAGS -fvisibility=hidden -fvisibility-inlines-hidden)
include(${CMAKE_CURRENT_LIST_DIR}/PlatformApi.cmake)
qmx_unmarked_platform_headers(${PROJECT_SOURCE_DIR} QMX_UNMARKED_PLATFORM_HEADERS ON)
set(QMX_CONVERSION_FLAGS)
if(QMX_CONVERSION_WARNINGS)
  set(QMX_CONVERSION_FLAGS -Wconversion -Wsign-conversion)
endif()

if(QMX_SANITIZE)
  # float-cast-overflow is not part of "undefined" for every compiler: a double converted to an
  # integer that cannot hold it is caught here. The library assertions check indexes and
  # iterators of the standard containers.
  set(QMX_SAN_FLAGS -fsanitize=address,undefined,float-cast-overflow
      -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
  add_compile_options(${QMX_SAN_FLAGS})
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(${QMX_SAN_FLAGS})
endif()

if(QMX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# qmx_glob_sources(out dirs...)
# Sets `out` to every .cpp directly under the named folders (re-globbed when files come or go).
function(qmx_glob_sources out)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# qmx_library(name [SHARED] DIRS dirs... [EXCLUDE files...] [DEPS libs...])
# Builds every .cpp directly under the named folders, but the excluded ones, into one library
# (static unless SHARED).
function(qmx_library name)
  cmake_parse_arguments(ARG "SHARED" "" "DIRS;EXCLUDE;DEPS" ${ARGN})
  qmx_glob_sources(sources ${ARG_DIRS})
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(NOT sources)  # a subsystem whose first files have not landed yet
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${sources} "")
  endif()
  if(ARG_SHARED)
    add_library(${name} SHARED ${sources})
    target_link_options(${name} PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/stdlocal.map)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/stdlocal.map)
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QMX_WARNINGS} ${QMX_FP_FLAGS} ${QMX_CONVERSION_FLAGS})
  if(name STREQUAL "platform" AND QMX_UNMARKED_PLATFORM_HEADERS)
    # A public header without the API marks would export nothing: the platform keeps default
    # visibility until it has them, and the test Platform.PublicHeadersMarkTheirApi fails.
    list(LENGTH QMX_UNMARKED_PLATFORM_HEADERS unmarked_count)
    message(WARNING "${unmarked_count} platform headers lack QMX_PLATFORM_API_BEGIN/END, so libplatform "
                    "keeps default visibility (the test Platform.PublicHeadersMarkTheirApi names them)")
  else()
    target_compile_options(${name} PRIVATE ${QMX_VISIBILITY_FLAGS})
    # A definition of the platform is exported only when its file has seen the marked declaration:
    # every file of the platform sees all of the platform's. The module's entries carry their mark
    # (QMX_EXPORT, core/export.h) in the header of the subsystem that defines them.
    if(name STREQUAL "platform")
      target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/platform/windows.h)
    endif()
  endif()
  target_compile_definitions(${name} PUBLIC QMX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# qmx_tests(name DIRS dirs... DEPS libs...)
# One test binary from every *_test.cpp of the folders; each test case is registered with CTest.
function(qmx_tests name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  qmx_glob_sources(sources ${ARG_DIRS})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${QMX_WARNINGS} ${QMX_FP_FLAGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE QMX_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
