# Helpers shared by every folder of the project.

# Adds each named folder below the current one that has a CMakeLists.txt; with no names,
# every such immediate subfolder (so a new folder joins the build by existing).
function(tolvane_add_subdirs)
  set(dirs ${ARGN})
  if(NOT dirs)
    file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    set(dirs ${children})
  endif()
  foreach(dir IN LISTS dirs)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# tolvane_add_test(name SOURCES ... [LIBS ...] [SANITIZE] [XSERVER])
# A GoogleTest program registered with CTest. In the sanitizer build only tests marked
# SANITIZE (those of libraries that read outside bytes) are built. Tests marked XSERVER need a
# real X server with a window manager (stacking, focus, display modes): they carry the label
# "xserver" and are run by scripts/with-xserver.sh; the others run on Qt's offscreen platform.
function(tolvane_add_test name)
  cmake_parse_arguments(T "SANITIZE;XSERVER" "" "SOURCES;LIBS" ${ARGN})
  if(TOLVANE_SANITIZE AND NOT T_SANITIZE)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(T_XSERVER)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS xserver RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# tolvane_add_fuzzer(name SOURCES ... [LIBS ...] [RUNS n] [SEEDS folder])
# A libFuzzer target, built only in the sanitizer build with clang, and run by CTest for a
# bounded number of inputs, starting from the files of the SEEDS folder when given (they are
# read, never written).
function(tolvane_add_fuzzer name)
  cmake_parse_arguments(F "" "RUNS;SEEDS" "SOURCES;LIBS" ${ARGN})
  if(NOT TOLVANE_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  if(NOT F_RUNS)
    set(F_RUNS 20000)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  # The libraries under test carry the coverage counters that guide the fuzzer; without
  # them it sees only its own entry function.
  foreach(lib IN LISTS F_LIBS)
    if(TARGET ${lib})
      get_target_property(imported ${lib} IMPORTED)
      if(NOT imported)
        target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
      endif()
    endif()
  endforeach()
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(seeds)
  if(F_SEEDS)
    file(GLOB seed_files ${F_SEEDS}/*)
    list(SORT seed_files)
    list(JOIN seed_files "," seed_list)
    set(seeds -seed_inputs=${seed_list})
  endif()
  add_test(NAME ${name} COMMAND ${name} -runs=${F_RUNS} -seed=1 -max_len=4096 ${seeds})
endfunction()

# tolvane_pack_resources(target MANIFEST file)
# After the target is linked, the resource packer writes the manifest's resources into its
# program file (the viewer carries its resources inside itself).
function(tolvane_pack_resources target)
  cmake_parse_arguments(P "" "MANIFEST" "" ${ARGN})
  if(TOLVANE_SANITIZE)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND tolvane_packer ${P_MANIFEST} $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>
    COMMENT "Packing resources into ${target}"
    VERBATIM)
  add_dependencies(${target} tolvane_packer)
  # A changed manifest or input relinks the target, and so packs it again.
  get_filename_component(inputs ${P_MANIFEST} DIRECTORY)
  file(GLOB input_files ${inputs}/*)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${input_files})
endfunction()

# tolvane_add_benchmark(name [LIBS ...] [ARGS ...])
# A Google Benchmark program of tools/ (its main.cpp), built in the plain build only, with a test
# that runs it once, briefly (with ARGS), so that the program is known to work:
# "<name without tolvane_>_once".
function(tolvane_add_benchmark name)
  cmake_parse_arguments(B "" "" "LIBS;ARGS" ${ARGN})
  if(TOLVANE_SANITIZE)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  string(REGEX REPLACE "^tolvane_" "" corto ${name})
  add_test(NAME ${corto}_once COMMAND ${name} --benchmark_min_time=0.001 ${B_ARGS})
endfunction()
