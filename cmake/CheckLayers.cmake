# Build.LayersIncludeDownward: no header or source of a lower folder includes one of a higher
# folder, nor one of another folder of the same layer. The layers, lowest first:
#   platform <- core <- numfmt, exchange <- formula <- render <- sheetui <- exchange/files <- exchange/convert
#   <- exchange/ole <- module
# A folder is named by its path (exchange/files is a layer of its own inside exchange/); a file
# or an include belongs to the longest folder its path begins with.
# Inside the platform, GDI includes nothing of USER, the suite or the host.
# Tests sit above their folder (they may use the whole module) and are not checked here; the core's
# tests are held to the core by their link (core_tests links core and platform alone).
#   cmake -DROOT=<source folder> -P CheckLayers.cmake
set(layer_platform 0)
set(layer_core 1)
set(layer_numfmt 2)
set(layer_exchange 2)
set(layer_formula 3)
set(layer_render 4)
set(layer_sheetui 5)
set(layer_exchange/files 5.5)
set(layer_exchange/convert 5.7)
set(layer_exchange/ole 5.8)
set(layer_module 6)
set(folders platform core numfmt exchange formula render sheetui exchange/files exchange/convert exchange/ole module)

# The folder (of the list above) that holds `path`: the longest one it begins with, or "".
function(folder_of path out)
  set(best "")
  foreach(candidate IN LISTS folders)
    string(LENGTH "${candidate}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    string(LENGTH "${best}" best_length)
    if(head STREQUAL "${candidate}/" AND length GREATER best_length)
      set(best "${candidate}")
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(problems "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    if(file MATCHES "/tests/")
      continue()
    endif()
    folder_of("${file}" owner)
    if(NOT owner STREQUAL folder)
      continue()  # a file of a folder nested inside this one is checked with that folder
    endif()
    file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      folder_of("${included}" target)
      if(target STREQUAL "" OR target STREQUAL folder)
        continue()
      endif()
      if(${layer_${target}} GREATER_EQUAL ${layer_${folder}})
        string(APPEND problems "  ${file} includes ${included}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

# Inside the platform, GDI lies below USER (and the suite and host libraries above it): USER hands
# GDI a window's origin and visible area, GDI never asks USER.
file(GLOB_RECURSE gdi_files RELATIVE ${ROOT} ${ROOT}/platform/gdi/*.h ${ROOT}/platform/gdi/*.cpp)
foreach(file IN LISTS gdi_files)
  file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"platform/(user|suite|host)/")
  foreach(line IN LISTS includes)
    string(APPEND problems "  ${file}: ${line}\n")
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes that run up or across the layers:\n${problems}")
endif()
message(STATUS "Every include runs down the layers")
