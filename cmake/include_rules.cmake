# Which folder's headers each folder may include. A program's headers are its
# own: no other program, and no library, can reach them. The console layers
# see only the layers below them.
set(LURA_INCLUDE_RULES
    "console/text:console/text"
    "console/files:console/text,console/files"
    "console/screen:console/text,console/screen"
    "console/system:console/text,console/files,console/screen,console/system"
    "formats:console/text,formats"
    "setup:console,formats,setup"
    "migrate51:console,formats,migrate51"
    "migrate60:console,formats,migrate60"
    "lura-data:console,formats,lura-data")

function(lura_allowed_include folder included allowed_list result)
  foreach(prefix ${allowed_list})
    string(FIND "${included}" "${prefix}/" position)
    if(position EQUAL 0)
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${result} FALSE PARENT_SCOPE)
endfunction()

# Fails with one line per include that reaches where it may not. ROOT is the
# tree to check (the project, or a test's sample tree).
function(check_include_rules)
  set(root "${ARGV0}")
  if(NOT root)
    set(root "${PROJECT_SOURCE_DIR}")
  endif()
  set(violations "")
  foreach(rule ${LURA_INCLUDE_RULES})
    string(REPLACE ":" ";" parts "${rule}")
    list(GET parts 0 folder)
    list(GET parts 1 allowed)
    string(REPLACE "," ";" allowed "${allowed}")
    file(GLOB_RECURSE sources "${root}/${folder}/*.h" "${root}/${folder}/*.cpp")
    foreach(source ${sources})
      file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
      foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" included "${line}")
        lura_allowed_include("${folder}" "${included}" "${allowed}" ok)
        if(NOT ok)
          file(RELATIVE_PATH shown "${root}" "${source}")
          string(APPEND violations "  ${shown} includes \"${included}\"\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(violations)
    message(FATAL_ERROR "Includes that reach across folders:\n${violations}")
  endif()
endfunction()

# cmake -DLURA_CHECK_ROOT=DIR -P include_rules.cmake checks another tree.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED LURA_CHECK_ROOT)
  check_include_rules("${LURA_CHECK_ROOT}")
endif()
