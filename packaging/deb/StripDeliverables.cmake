# Strips the programs and libraries copied from bin/ when the install asks
# for it (cpack with CPACK_STRIP_FILES, cmake --install --strip): bin/ is
# built with debugging information, the package ships without it.
if(NOT CMAKE_INSTALL_DO_STRIP)
  return()
endif()
find_program(VELM_STRIP strip REQUIRED)
file(GLOB_RECURSE files LIST_DIRECTORIES false "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/velmplugin/*")
foreach(file IN LISTS files)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND ${VELM_STRIP} --strip-unneeded --remove-section=.comment --remove-section=.note "${file}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "strip ${file} failed")
    endif()
  endif()
endforeach()
