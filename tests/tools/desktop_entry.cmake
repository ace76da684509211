# The desktop entry must claim exactly the file types the MIME package
# declares, and hand the files it is given to the program; a type declared on
# one side only leaves a file manager without Murmelo for it.
file(READ ${DESKTOP} desktop)
file(READ ${MIME} mime)

string(REGEX MATCH "\nExec=[^\n]*" exec "${desktop}")
if(NOT exec STREQUAL "\nExec=murmelo %F")
  message(FATAL_ERROR "the desktop entry does not pass its files on: ${exec}")
endif()

string(REGEX MATCH "\nMimeType=([^\n]*)" _ "${desktop}")
string(REPLACE ";" "\n" claimed "${CMAKE_MATCH_1}")
string(STRIP "${claimed}" claimed)
string(REPLACE "\n" ";" claimed "${claimed}")
list(SORT claimed)

string(REGEX MATCHALL "<mime-type type=\"[^\"]+\"" declared "${mime}")
list(TRANSFORM declared REPLACE "<mime-type type=\"([^\"]+)\"" "\\1")
list(SORT declared)
if(NOT claimed STREQUAL declared)
  message(FATAL_ERROR "desktop entry claims ${claimed}, MIME package declares ${declared}")
endif()
foreach(ext dlg dlg.json mod sav erf hak nwm)
  string(FIND "${mime}" "<glob pattern=\"*.${ext}\"/>" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no MIME type for .${ext}")
  endif()
endforeach()

# The tools of desktop-file-utils and libxml2 check the rest where they are installed.
foreach(check "desktop-file-validate;${DESKTOP}" "xmllint;--noout;${MIME}")
  list(POP_FRONT check tool)
  find_program(found_${tool} ${tool})
  if(found_${tool})
    execute_process(COMMAND ${found_${tool}} ${check} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
      message(FATAL_ERROR "${tool} ${check}: ${out}")
    endif()
  endif()
endforeach()
