# Scrambles one readable style template into its .exm file with velmora-cli.
execute_process(COMMAND ${CLI} template pack ${INPUT}
  OUTPUT_FILE ${OUTPUT}.part
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "packing ${INPUT} failed (${result})")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
