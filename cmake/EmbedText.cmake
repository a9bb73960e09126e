# Compiles text files (style sheets, scripts) into a library as C++ string views.
#
#   fendril_embed_text(<target> NAMESPACE <ns> HEADER <name.h> FILES <file>...)
#
# Each file becomes `extern const std::string_view <ns>::<identifier>`, the identifier being the file
# name with every non-alphanumeric character turned into "_" (default.css -> default_css). The header
# is generated under the build folder and included as "<folder of the target>/<name.h>".
function(fendril_embed_text target)
  cmake_parse_arguments(ARG "" "NAMESPACE;HEADER" "FILES" ${ARGN})
  file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(gen_dir "${CMAKE_CURRENT_BINARY_DIR}/generated")
  get_filename_component(stem "${ARG_HEADER}" NAME_WE)
  set(header "${gen_dir}/${folder}/${ARG_HEADER}")
  set(source "${gen_dir}/${folder}/${stem}.cpp")
  set(inputs)
  foreach(f IN LISTS ARG_FILES)
    list(APPEND inputs "${CMAKE_CURRENT_SOURCE_DIR}/${f}")
  endforeach()
  string(REPLACE ";" "|" inputs_arg "${inputs}")
  add_custom_command(
    OUTPUT "${header}" "${source}"
    COMMAND "${CMAKE_COMMAND}" "-DNAMESPACE=${ARG_NAMESPACE}" "-DHEADER=${header}" "-DSOURCE=${source}"
            "-DINCLUDE=${folder}/${ARG_HEADER}" "-DINPUTS=${inputs_arg}"
            -P "${CMAKE_SOURCE_DIR}/cmake/EmbedTextGenerate.cmake"
    DEPENDS ${inputs} "${CMAKE_SOURCE_DIR}/cmake/EmbedTextGenerate.cmake"
    COMMENT "Embedding ${ARG_HEADER}"
    VERBATIM)
  target_sources(${target} PRIVATE "${header}" "${source}")
  target_include_directories(${target} PUBLIC "${gen_dir}")
endfunction()
