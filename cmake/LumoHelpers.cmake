# Code that ships inside lumo.exe: no exceptions, no RTTI, small. No stack probes (4.6 KB of
# the shipped program, for the many frames holding a path): every Windows program linking this
# code commits its whole stack at start (lumo_committed_stack), so no page is left to touch.
function(lumo_small_code target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti
    $<$<BOOL:${WIN32}>:-Os -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables
      -fno-unwind-tables -fno-threadsafe-statics -mno-stack-arg-probe -fomit-frame-pointer>)
endfunction()

# The whole stack of every thread committed when it starts (reserve = commit = bytes): code
# built without stack probes may then skip pages of it safely.
function(lumo_committed_stack target bytes)
  if(WIN32)
    target_link_options(${target} PRIVATE "SHELL:-Xlinker --stack -Xlinker ${bytes},${bytes}")
  endif()
endfunction()

# A GoogleTest program; on Windows targets CTest runs it under Wine.
function(lumo_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})  # tests may include any layer
  target_link_libraries(${name} PRIVATE ${T_LIBS} lumo_gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT 300)
endfunction()

# Adds every subfolder of the calling folder that has a CMakeLists.txt (one per module), but
# those named in EXCEPT.
function(lumo_add_subfolders)
  cmake_parse_arguments(A "" "" "EXCEPT" ${ARGN})
  file(GLOB areas LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(area ${areas})
    get_filename_component(name ${area} NAME)
    if(IS_DIRECTORY ${area} AND EXISTS ${area}/CMakeLists.txt AND NOT name IN_LIST A_EXCEPT)
      add_subdirectory(${area})
    endif()
  endforeach()
endfunction()

# Gives target an include folder that shows only its own top folder and those cmake/layers.txt
# lets that folder include, so that an include edge outside the table does not even compile.
function(lumo_include_view target layer)
  file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/layers.txt rows REGEX "^${layer}:")
  if(NOT rows)
    message(FATAL_ERROR "cmake/layers.txt has no row for ${layer}")
  endif()
  list(GET rows 0 row)
  string(REGEX REPLACE "^${layer}:|#.*" "" allowed "${row}")
  separate_arguments(allowed)
  set(view ${CMAKE_BINARY_DIR}/include-views/${layer})
  file(MAKE_DIRECTORY ${view})
  foreach(folder ${layer} ${allowed})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${view})
endfunction()
