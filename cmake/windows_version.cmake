# windows_version(TARGET DESCRIPTION): the Windows program TARGET carries its version information
# (cmake/version.rc.in), compiled by the resource compiler (MinGW-w64's windres).
function(windows_version program description)
  set(version_numbers ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR})
  foreach(part PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
      string(APPEND version_numbers ",0")
    else()
      string(APPEND version_numbers ",${PROJECT_VERSION_${part}}")
    endif()
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${program}-version.rc @ONLY)
  target_sources(${program} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${program}-version.rc)
endfunction()
