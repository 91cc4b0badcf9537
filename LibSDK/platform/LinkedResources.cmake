# velm_link_resources(TARGET FUNCTION name RESOURCES type id source ...)
#
# Links files into TARGET as resources it carries: each (type, id, source)
# triple names a resource by its type text and number, and its bytes: a
# library or program target of the tree (its built file) or a file. The
# C++ function FUNCTION (a qualified name, such as velm::harvex::Resources,
# declared by the target's own code as returning
# const velm::platform::ResourceTable&) lists them.
#
# The bytes are assembled in with .incbin; the generated source carries
# each file's SHA-256, so that a changed resource makes a new object file
# even through a compiler cache that does not see the included files.
function(velm_link_resources target)
  # Beside this file, wherever the function is called from.
  set(VELM_LINK_RESOURCES_SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/WriteLinkedResources.cmake)
  cmake_parse_arguments(ARG "" "FUNCTION" "RESOURCES" ${ARGN})
  list(LENGTH ARG_RESOURCES count)
  math(EXPR remainder "${count} % 3")
  if(count EQUAL 0 OR NOT remainder EQUAL 0)
    message(FATAL_ERROR "velm_link_resources(${target}): RESOURCES takes triples of type, id and source")
  endif()
  set(entries)
  set(depends)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    list(GET ARG_RESOURCES ${i} type)
    list(GET ARG_RESOURCES ${j} id)
    list(GET ARG_RESOURCES ${k} source)
    if(TARGET ${source})
      set(file $<TARGET_FILE:${source}>)
    else()
      get_filename_component(file ${source} ABSOLUTE)
    endif()
    list(APPEND entries "${type}|${id}|${file}")
    list(APPEND depends ${source})
  endforeach()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  # The entries go to the script through a file, one a line: a list on its
  # command line would be split at its semicolons on the way.
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.list)
  string(REPLACE ";" "\n" entries_text "${entries}")
  file(GENERATE OUTPUT ${list_file} CONTENT "${entries_text}\n")
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DTARGET=${target} -DFUNCTION=${ARG_FUNCTION}
            -DENTRIES_FILE=${list_file} -P ${VELM_LINK_RESOURCES_SCRIPT}
    DEPENDS ${depends} ${list_file} ${VELM_LINK_RESOURCES_SCRIPT}
    COMMENT "Linking the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
