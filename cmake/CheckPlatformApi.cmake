# cmake -DROOT=<source folder> -P CheckPlatformApi.cmake
# The test Platform.PublicHeadersMarkTheirApi: names the public platform headers without the marks
# of cmake/PlatformApi.cmake. While any lacks them the platform is built with default visibility
# (see cmake/Qmx.cmake), so this test is what reports it.
include(${CMAKE_CURRENT_LIST_DIR}/PlatformApi.cmake)
qmx_unmarked_platform_headers(${ROOT} unmarked OFF)
if(unmarked)
  list(JOIN unmarked "\n  " listing)
  message(FATAL_ERROR "public platform headers without QMX_PLATFORM_API_BEGIN (after their "
                      "includes) and QMX_PLATFORM_API_END (at the end):\n  ${listing}")
endif()
