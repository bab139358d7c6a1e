# The tests of the Windows program, run under the emulator that the toolchain names (Wine):
# ctest puts it in front of the project's own programs, and the scripts that run the Windows
# program are handed it. Included from tests/CMakeLists.txt.
set(here ${CMAKE_CURRENT_SOURCE_DIR}/windows)
set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
if(NOT emulator)
  message(STATUS "No emulator for the Windows programs (wine): the tests are built, not run")
  set_tests_properties(unit ${big_tests} PROPERTIES DISABLED TRUE)
  return()
endif()

# The system's calls behind placing, on real files: a unit test for Windows alone.
target_sources(unit_tests PRIVATE ${here}/placing_test.cpp)

# The test programs carry their runtime, as the program does by default; a program linked
# without it finds the toolchain's DLLs through WINEPATH.
target_link_options(unit_tests PRIVATE -static)
target_link_options(big_input_test PRIVATE -static)
set(runtime_path)
if(NOT MML2VOZ_LINK STREQUAL "static")
  foreach(dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE found
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(found "${found}" DIRECTORY)
    list(APPEND runtime_path "${found}")
  endforeach()
  list(JOIN runtime_path "\\;" runtime_path)
  set(runtime_path "WINEPATH=${runtime_path}")
endif()

# What the tests ask of Windows beyond the shell: a file held without sharing, the system's
# words for an error, a file's attributes.
add_executable(win_tool ${here}/win_tool.cpp)
target_link_options(win_tool PRIVATE -municode -static)
target_link_libraries(win_tool PRIVATE version)

# Wine's start-up is kept out of the way: one prefix for the build folder, made by the first
# run, and one wineserver that stays up for the whole run, so that a program starts in a few
# milliseconds instead of seconds.
set(wine_env WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all
             "WINEDLLOVERRIDES=mscoree,mshtml=" ${runtime_path})
add_test(NAME wine-start COMMAND bash ${here}/wine_server.sh start ${emulator})
add_test(NAME wine-stop COMMAND bash ${here}/wine_server.sh stop ${emulator})
set_tests_properties(wine-start PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${wine_env}")
set_tests_properties(wine-stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${wine_env}")

# Every golden case but those that hold for POSIX systems alone, with the inputs in CR LF form
# (see run_cases.sh), and again with -w.
set(golden bash ${CMAKE_CURRENT_SOURCE_DIR}/run_cases.sh $<TARGET_FILE:mml2voz>
           ${CMAKE_CURRENT_SOURCE_DIR}/cases)
add_test(NAME golden COMMAND ${golden})
add_test(NAME golden-with-warnings COMMAND ${golden})
set(golden_env ${wine_env} PLATFORM=windows EMULATOR=${emulator})
set_tests_properties(golden PROPERTIES ENVIRONMENT "${golden_env}")
set_tests_properties(golden-with-warnings PROPERTIES ENVIRONMENT "${golden_env};EXTRA_ARG=-w")

# The host on Windows' own terms: placement, sharing, read-only targets, names outside ASCII,
# the input-is-output guard, Ctrl-C, the standard streams.
add_test(NAME windows-host COMMAND bash ${here}/host_check.sh $<TARGET_FILE:mml2voz>
                                   $<TARGET_FILE:win_tool> ${emulator})

# The same random inputs, with CR LF and Ctrl-Z mixed in, through this program and through the
# POSIX one (MML2VOZ_POSIX_PROGRAM, a build of it for this machine) on the translated input;
# skipped without one.
set(MML2VOZ_POSIX_PROGRAM "" CACHE FILEPATH "The POSIX program to compare the Windows one with")
add_test(NAME windows-against-posix COMMAND bash ${here}/compare_check.sh $<TARGET_FILE:mml2voz>
                                            "${MML2VOZ_POSIX_PROGRAM}" ${emulator})
set_tests_properties(windows-against-posix PROPERTIES SKIP_RETURN_CODE 77)

# The language server, where it is built: its parts in the process, and a client over a pipe
# with the server behind the emulator: a session, and its diagnostics against the warnings of
# this program on songs of line feeds and, with MML2VOZ_POSIX_PROGRAM, against those of the POSIX
# one on songs with CR LF and Ctrl-Z (the server checks the text as the editor holds it).
set(lsp_tests)
if(MML2VOZ_HAS_LSP)
  add_executable(lsp_unit_tests ${CMAKE_CURRENT_SOURCE_DIR}/lsp_test.cpp)
  target_link_libraries(lsp_unit_tests PRIVATE mml2voz_lsp nlohmann_json::nlohmann_json
                                               GTest::gtest GTest::gtest_main)
  target_link_options(lsp_unit_tests PRIVATE -static)
  add_test(NAME lsp-unit COMMAND lsp_unit_tests)
  set_tests_properties(lsp-unit PROPERTIES ENVIRONMENT "${wine_env}")
  list(APPEND lsp_tests lsp-unit)
  find_program(MML2VOZ_PYTHON3 python3)
  if(MML2VOZ_PYTHON3)
    foreach(part Session Warnings)
      string(TOLOWER ${part} name)
      add_test(NAME lsp-${name}
               COMMAND ${MML2VOZ_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/lsp_client_test.py
                       $<TARGET_FILE:mml2voz-lsp> $<TARGET_FILE:mml2voz> ${part})
      set_tests_properties(lsp-${name} PROPERTIES TIMEOUT 300 ENVIRONMENT
                           "${wine_env};EMULATOR=${emulator};POSIX_PROGRAM=${MML2VOZ_POSIX_PROGRAM}")
      list(APPEND lsp_tests lsp-${name})
    endforeach()
  endif()
  # The win32 .vsix as the `vsix` target packs it, the extension taken out of it starting its
  # server and its player behind Wine (node and npm come from the build machine).
  if(MML2VOZ_VSIX_TARGET)
    add_test(NAME vsix COMMAND bash ${PROJECT_SOURCE_DIR}/tests/editors/vsix_check.sh
                               ${MML2VOZ_VSIX_TARGET} $<TARGET_FILE:mml2voz-lsp>
                               ${CMAKE_BINARY_DIR}/vscode-vsix ${emulator})
    set(vsix_env "${wine_env}")
    if(MML2VOZ_HAS_PLAYER)
      list(APPEND vsix_env PLAYER=$<TARGET_FILE:mml2voz-play>)
    endif()
    set_tests_properties(vsix PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
                                         ENVIRONMENT "${vsix_env}")
    list(APPEND lsp_tests vsix)
  endif()
endif()

# The player: the same WAV bytes as the POSIX player's (MML2VOZ_POSIX_PLAYER, by default the
# mml2voz-play beside MML2VOZ_POSIX_PROGRAM); skipped without one.
if(MML2VOZ_HAS_PLAYER)
  set(posix_player "")
  if(MML2VOZ_POSIX_PROGRAM)
    get_filename_component(posix_folder "${MML2VOZ_POSIX_PROGRAM}" DIRECTORY)
    set(posix_player ${posix_folder}/mml2voz-play)
  endif()
  set(MML2VOZ_POSIX_PLAYER "${posix_player}" CACHE FILEPATH "The POSIX player to compare the Windows one with")
  add_test(NAME windows-play COMMAND bash ${here}/play_check.sh $<TARGET_FILE:mml2voz-play>
                                     "${MML2VOZ_POSIX_PLAYER}" ${emulator} ${PROJECT_SOURCE_DIR})
  set_tests_properties(windows-play PROPERTIES SKIP_RETURN_CODE 77 FIXTURES_REQUIRED wine
                                               ENVIRONMENT "${wine_env}")
endif()

# The .zip that cpack makes, and its programs run from it in a fresh Wine prefix.
add_test(NAME package COMMAND bash ${here}/package_check.sh ${CMAKE_CPACK_COMMAND}
                              ${CMAKE_BINARY_DIR} $<CONFIG> $<TARGET_FILE:mml2voz>
                              ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION} ${emulator}
                              $<TARGET_FILE:win_tool> "${CMAKE_OBJDUMP}")
set_tests_properties(package PROPERTIES SKIP_RETURN_CODE 77)

set(windows_tests unit ${big_tests} golden golden-with-warnings windows-host
                  windows-against-posix package ${lsp_tests})
set_tests_properties(${windows_tests} PROPERTIES FIXTURES_REQUIRED wine)
foreach(t unit ${big_tests} windows-host windows-against-posix package)
  set_tests_properties(${t} PROPERTIES ENVIRONMENT "${wine_env}")
endforeach()
# The programs beside the converter that the .zip holds.
set(package_env ${wine_env})
if(MML2VOZ_HAS_LSP)
  list(APPEND package_env LANGUAGE_SERVER=$<TARGET_FILE:mml2voz-lsp>)
endif()
if(MML2VOZ_HAS_PLAYER)
  list(APPEND package_env PLAYER=$<TARGET_FILE:mml2voz-play>)
endif()
set_tests_properties(package PROPERTIES ENVIRONMENT "${package_env}")
