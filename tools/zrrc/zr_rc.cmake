# zr_rc(TARGET RC_FILE [OUTPUT name.res] [INCLUDES dirs...] [DEPENDS files...])
# Compiles a resource script with zrrc into ${ZR_BIN_DIR}/<name>.res at build time (default name:
# the script's own name), as the custom target TARGET, built by `all`. Relative paths are taken
# from the calling folder; the script's folder is searched for includes first. The headers and
# files the script reads are found by zrrc itself (a dependency file); DEPENDS adds others.
include_guard(GLOBAL)

function(zr_rc target rc)
  cmake_parse_arguments(A "" "OUTPUT" "INCLUDES;DEPENDS" ${ARGN})
  get_filename_component(rc_abs ${rc} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(A_OUTPUT)
    set(out ${A_OUTPUT})
  else()
    get_filename_component(out ${rc} NAME_WE)
    set(out ${out}.res)
  endif()
  set(out ${ZR_BIN_DIR}/${out})
  set(args)
  foreach(d ${A_INCLUDES})
    get_filename_component(d_abs ${d} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND args -I ${d_abs})
  endforeach()
  set(deps)
  foreach(f ${A_DEPENDS})
    get_filename_component(f_abs ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND deps ${f_abs})
  endforeach()
  get_filename_component(out_name ${out} NAME)
  set(depfile ${CMAKE_CURRENT_BINARY_DIR}/${out_name}.d)
  add_custom_command(OUTPUT ${out}
    COMMAND zrrc ${rc_abs} -o ${out} ${args} -d ${depfile}
    DEPENDS zrrc ${rc_abs} ${deps}
    DEPFILE ${depfile}
    COMMENT "Compiling resources ${rc} -> ${out}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${out})
endfunction()
