# Exports the same scene twice, all sections and visible sections only, and
# checks each OBJ against the counts the demo printed: every record is one
# vertex, the visible-only file holds exactly the visible sections' records
# in exactly as many sections as the camera view drew, and the culler
# dropped something, so the two files must differ.
#   cmake -DDEMO=... -DCHECK=... -DLIBRARY=... -DWORK_DIR=... -P obj_matches_summary.cmake
file(MAKE_DIRECTORY "${WORK_DIR}")
# The camera stands inside the world looking along +x, so about half of it
# lies behind the camera.
set(scene --columns 3 --camera 24,90,24 --target 48,50,30 --width 160 --height 90 --top-size 64 --library "${LIBRARY}"
          --out "${WORK_DIR}/obj.png" --top-out "${WORK_DIR}/obj-top.png")

function(summary_number output label result_var)
  if(NOT output MATCHES "\n  ${label} +([0-9]+)\n")
    message(FATAL_ERROR "no '${label}' in the summary:\n${output}")
  endif()
  set(${result_var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

function(run_demo result_var)
  execute_process(COMMAND "${DEMO}" ${scene} ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korvel_demo failed (${result}):\n${out}\n${err}")
  endif()
  set(${result_var} "${out}" PARENT_SCOPE)
endfunction()

function(check_obj)
  execute_process(COMMAND "${CHECK}" obj ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "${out}${err}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "OBJ check failed for ${ARGN}")
  endif()
endfunction()

run_demo(full --obj "${WORK_DIR}/full.obj")
summary_number("${full}" "records" records)
summary_number("${full}" "faces" faces)
summary_number("${full}" "visible records" visible_records)
summary_number("${full}" "culled sections" culled_sections)
math(EXPR face_records "${faces} * 6")
if(NOT face_records EQUAL records)
  message(FATAL_ERROR "${faces} faces do not make ${records} records")
endif()
if(culled_sections EQUAL 0 OR visible_records EQUAL 0 OR NOT visible_records LESS records)
  message(FATAL_ERROR "the scene must cull some sections and keep some: ${visible_records} of ${records} records")
endif()
summary_number("${full}" "non-empty sections" non_empty_sections)
check_obj("${WORK_DIR}/full.obj" ${records} ${non_empty_sections})

run_demo(visible --obj "${WORK_DIR}/visible.obj" --obj-visible-only)
summary_number("${visible}" "visible records" visible_again)
summary_number("${visible}" "drawn sections" drawn_sections)
if(NOT visible_again EQUAL visible_records)
  message(FATAL_ERROR "the same scene culled differently: ${visible_records} then ${visible_again} records")
endif()
check_obj("${WORK_DIR}/visible.obj" ${visible_records} ${drawn_sections})
