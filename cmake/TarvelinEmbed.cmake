# tarvelin_embed_files(<target> <name>
#                      NAMESPACE <c++ namespace>
#                      FILES <symbol> <path> [<symbol> <path> ...]
#                      [REPLACE <placeholder> <value>])
#
# Builds data files into <target>: at build time each file becomes a byte array in the
# generated source <name>.cc, readable through `std::string_view <symbol>() noexcept` in the
# given namespace. With REPLACE every occurrence of the placeholder is replaced first (for
# values chosen when the build is configured). The source is regenerated whenever a file
# changes.
function(tarvelin_embed_files target name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "NAMESPACE" "FILES;REPLACE")
  list(LENGTH arg_FILES count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "tarvelin_embed_files: FILES needs symbol and path pairs")
  endif()

  set(entries "")
  set(paths "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET arg_FILES ${i} symbol)
    list(GET arg_FILES ${j} path)
    list(APPEND entries "${symbol}=${path}")
    list(APPEND paths "${path}")
  endforeach()

  set(replace_args "")
  if(arg_REPLACE)
    list(GET arg_REPLACE 0 from)
    list(GET arg_REPLACE 1 to)
    set(replace_args "-DREPLACE_FROM=${from}" "-DREPLACE_TO=${to}")
  endif()

  set(output ${CMAKE_CURRENT_BINARY_DIR}/generated/${name}.cc)
  list(JOIN entries "|" entries_arg)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DNAMESPACE=${arg_NAMESPACE}
            "-DENTRIES=${entries_arg}" ${replace_args}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
    DEPENDS ${paths} ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
    COMMENT "Embedding ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
