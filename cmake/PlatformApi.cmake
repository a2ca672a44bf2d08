# The marks of the platform's API. libplatform.so is built with hidden visibility: a public header
# of platform/ exports only what it declares between QMX_PLATFORM_API_BEGIN (after its includes)
# and QMX_PLATFORM_API_END (at its end), see platform/types.h. Private headers (names ending in
# Int.h or int.h) and headers of constants and inline code only (types.h, convert.h) need none.

# Sets `out` to the public platform headers below `root` that lack a mark. `watch`: re-run the
# configuration when headers come or go (so that a new header is seen at once).
function(qmx_unmarked_platform_headers root out watch)
  if(watch)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${root} ${root}/platform/*.h)
  else()
    file(GLOB_RECURSE headers RELATIVE ${root} ${root}/platform/*.h)
  endif()
  set(unmarked)
  foreach(header IN LISTS headers)
    if(header MATCHES "/tests/" OR header MATCHES "[Ii]nt\\.h$" OR header STREQUAL "platform/types.h"
       OR header STREQUAL "platform/convert.h")
      continue()
    endif()
    file(READ ${root}/${header} text)
    string(FIND "${text}" "QMX_PLATFORM_API_BEGIN" begin)
    string(FIND "${text}" "QMX_PLATFORM_API_END" end)
    if(begin EQUAL -1 OR end EQUAL -1)
      list(APPEND unmarked ${header})
    endif()
  endforeach()
  set(${out} ${unmarked} PARENT_SCOPE)
endfunction()
