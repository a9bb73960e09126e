# The three programs are each the launcher around its own payload and constants.
#
# fendril_deliverable(NAME <program> LIBRARY <shared library target>
#                     [DESKTOP_COMMENT <French description>]
#                     [SUPPORT_FILES <file>[=<name in the folder>]...]
#                     [SUPPORT_TREES <folder>=<name in the folder>...]
#                     [COMPRESSION_LEVEL <1-19>] [WINDOW])
#
# Builds the executable <program> (in <build>/bin): its payload holds the LIBRARY first, which must
# export run_code (see launcher/run_code.h and launcher/application_entry.h), then every support file,
# each under its name relative to the library's folder ("/" between folders). The program's PRODUCT
# constant is <program>, COMPANY is ZELQ, the versions are the project's. A WINDOW program (one that
# opens a Tk window; its library links tk) also carries Tcl's and Tk's script libraries as
# tcltk/tcl8.6/ and tcltk/tk8.6/, where tk::start_program_ui looks first. With DESKTOP_COMMENT it also
# gets <program>.desktop (naming the icon launcher/icons/<program>.svg, with the command line and file
# types of _fendril_desktop_entry) and install rules. LIBRARY gets the RUNPATH $ORIGIN, so shared libraries shipped
# as support files beside it are found.
#
# Until an application has its real entry, launcher/CMakeLists.txt declares a placeholder for it with
# fendril_placeholder_deliverable(); a fendril_deliverable() of the same NAME anywhere in the tree
# replaces the placeholder (then delete the placeholder line and its entry file).

set(FENDRIL_LAUNCHER_DIR "${CMAKE_CURRENT_LIST_DIR}" CACHE INTERNAL "Sources of the launcher")
set(FENDRIL_DELIVERABLE_COMPANY "ZELQ" CACHE INTERNAL "COMPANY constant of the programs")

# The launcher executable around a ready payload file; used by fendril_deliverable and by tests that
# need a deliberately broken payload.
function(fendril_launcher_executable name)
  cmake_parse_arguments(ARG "" "PAYLOAD;OUTPUT_DIRECTORY" "" ${ARGN})
  if(NOT ARG_PAYLOAD)
    message(FATAL_ERROR "fendril_launcher_executable(${name}): PAYLOAD is required")
  endif()
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
  endif()
  set(DELIVERABLE_NAME "${name}")
  set(DELIVERABLE_PAYLOAD "${ARG_PAYLOAD}")
  set(DELIVERABLE_COMPANY "${FENDRIL_DELIVERABLE_COMPANY}")
  set(DELIVERABLE_PRODUCT "${name}")
  set(DELIVERABLE_VERSION "${PROJECT_VERSION}")
  set(constants "${CMAKE_BINARY_DIR}/deliverables/${name}/deliverable.cpp")
  configure_file("${FENDRIL_LAUNCHER_DIR}/deliverable.cpp.in" "${constants}" @ONLY)
  set_source_files_properties("${constants}" PROPERTIES OBJECT_DEPENDS "${ARG_PAYLOAD}")
  add_executable(${name} "${FENDRIL_LAUNCHER_DIR}/launcher_main.cpp" "${constants}" "${ARG_PAYLOAD}")
  target_link_libraries(${name} PRIVATE launcher)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}")
endfunction()

# What the desktop needs to offer a program for a file: its command line (with %f where the program
# opens the file it is given) and the types it opens. Kept here, by program name, so that a program
# keeps them when its placeholder gives way to the real deliverable.
function(_fendril_desktop_entry name)
  set(exec "${name}")
  set(mime "")
  if(name STREQUAL "FENDRIL-Actualites")
    # The workbook to edit is the first argument.
    set(exec "${name} %f")
    set(mime "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;")
  elseif(name STREQUAL "FENDRIL-ONIX")
    # ONIX for Books files are XML; the window takes no argument, the file is chosen in it.
    set(mime "application/xml;text/xml;")
  endif()
  set(DELIVERABLE_EXEC "${exec}" PARENT_SCOPE)
  set(DELIVERABLE_ICON "${name}" PARENT_SCOPE)
  if(mime)
    set(DELIVERABLE_MIME_LINE "MimeType=${mime}" PARENT_SCOPE)
  else()
    set(DELIVERABLE_MIME_LINE "" PARENT_SCOPE)
  endif()
endfunction()

function(fendril_deliverable)
  cmake_parse_arguments(ARG "WINDOW" "NAME;LIBRARY;DESKTOP_COMMENT;COMPRESSION_LEVEL;OUTPUT_DIRECTORY"
                        "SUPPORT_FILES;SUPPORT_TREES" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_LIBRARY)
    message(FATAL_ERROR "fendril_deliverable: NAME and LIBRARY are required")
  endif()
  if(NOT ARG_COMPRESSION_LEVEL)
    set(ARG_COMPRESSION_LEVEL 19)
  endif()
  set_property(GLOBAL APPEND PROPERTY FENDRIL_DELIVERABLES "${ARG_NAME}")
  if(ARG_WINDOW)
    # Found by tk/CMakeLists.txt.
    list(APPEND ARG_SUPPORT_TREES "${FENDRIL_TCL_SCRIPT_DIR}=tcltk/tcl8.6" "${FENDRIL_TK_SCRIPT_DIR}=tcltk/tk8.6")
  endif()

  set(pack_arguments "")
  set(inputs "")
  foreach(entry IN LISTS ARG_SUPPORT_FILES)
    if(entry MATCHES "^([^=]+)=(.+)$")
      set(source "${CMAKE_MATCH_1}")
      set(record "${CMAKE_MATCH_2}")
    else()
      set(source "${entry}")
      get_filename_component(record "${entry}" NAME)
    endif()
    list(APPEND pack_arguments --file "${source}" "${record}")
    list(APPEND inputs "${source}")
  endforeach()
  foreach(entry IN LISTS ARG_SUPPORT_TREES)
    if(NOT entry MATCHES "^([^=]+)=(.+)$")
      message(FATAL_ERROR "fendril_deliverable(${ARG_NAME}): SUPPORT_TREES entries are <folder>=<name>")
    endif()
    set(folder "${CMAKE_MATCH_1}")
    list(APPEND pack_arguments --tree "${folder}" "${CMAKE_MATCH_2}")
    file(GLOB_RECURSE tree_files CONFIGURE_DEPENDS "${folder}/*")
    list(APPEND inputs ${tree_files})
  endforeach()

  set(payload "${CMAKE_BINARY_DIR}/deliverables/${ARG_NAME}/payload.bin")
  add_custom_command(
    OUTPUT "${payload}"
    COMMAND pack_payload "${payload}" ${ARG_COMPRESSION_LEVEL} "$<TARGET_FILE:${ARG_LIBRARY}>" ${pack_arguments}
    DEPENDS pack_payload ${ARG_LIBRARY} ${inputs}
    COMMENT "Packing the payload of ${ARG_NAME}"
    VERBATIM)
  set_property(TARGET ${ARG_LIBRARY} APPEND PROPERTY BUILD_RPATH "$ORIGIN")
  set_property(TARGET ${ARG_LIBRARY} APPEND PROPERTY INSTALL_RPATH "$ORIGIN")
  set(directory_argument "")
  if(ARG_OUTPUT_DIRECTORY)
    set(directory_argument OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}")
  endif()
  fendril_launcher_executable(${ARG_NAME} PAYLOAD "${payload}" ${directory_argument})

  if(ARG_DESKTOP_COMMENT)
    set(DELIVERABLE_NAME "${ARG_NAME}")
    set(DELIVERABLE_COMMENT "${ARG_DESKTOP_COMMENT}")
    _fendril_desktop_entry(${ARG_NAME})
    set(desktop "${CMAKE_BINARY_DIR}/bin/${ARG_NAME}.desktop")
    configure_file("${FENDRIL_LAUNCHER_DIR}/deliverable.desktop.in" "${desktop}" @ONLY)
    # The icon travels beside the program and the .desktop file, and installs under its name.
    set(icon "${FENDRIL_LAUNCHER_DIR}/icons/${ARG_NAME}.svg")
    if(NOT EXISTS "${icon}")
      message(FATAL_ERROR "fendril_deliverable(${ARG_NAME}): DESKTOP_COMMENT needs the icon ${icon}")
    endif()
    configure_file("${icon}" "${CMAKE_BINARY_DIR}/bin/${ARG_NAME}.svg" COPYONLY)
    install(TARGETS ${ARG_NAME} RUNTIME DESTINATION bin)
    install(FILES "${desktop}" DESTINATION share/applications)
    install(FILES "${icon}" DESTINATION share/icons/hicolor/scalable/apps)
  endif()
endfunction()

# fendril_placeholder_deliverable(NAME <program> ENTRY <source of run_code> <fendril_deliverable options>)
# Declares the deliverable with a stand-in library built from ENTRY, made at the end of the configure
# step only if no real fendril_deliverable(NAME <program>) appeared meanwhile.
function(fendril_placeholder_deliverable)
  cmake_parse_arguments(ARG "" "NAME;ENTRY" "" ${ARGN})
  set_property(GLOBAL PROPERTY "FENDRIL_PLACEHOLDER_${ARG_NAME}" "${ARG_ENTRY}" ${ARG_UNPARSED_ARGUMENTS})
  # A deferred call reads its variables when it runs, so the name is written into it now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY \"${CMAKE_SOURCE_DIR}\" CALL _fendril_make_placeholder [[${ARG_NAME}]])")
endfunction()

function(_fendril_make_placeholder name)
  get_property(real GLOBAL PROPERTY FENDRIL_DELIVERABLES)
  if(name IN_LIST real)
    return()
  endif()
  get_property(arguments GLOBAL PROPERTY "FENDRIL_PLACEHOLDER_${name}")
  list(POP_FRONT arguments entry)
  add_library(${name}_placeholder MODULE "${entry}")
  target_link_libraries(${name}_placeholder PRIVATE launcher)
  fendril_deliverable(NAME ${name} LIBRARY ${name}_placeholder ${arguments})
endfunction()
