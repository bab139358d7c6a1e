# Writes OUT as a Windows text file, with CR LF line ends: IN as it stands, or with GROFF set,
# the manual page IN formatted as plain text.
# Usage: cmake -DIN=FILE -DOUT=FILE [-DGROFF=PROGRAM] -P windows_text.cmake
if(GROFF)
  # Plain characters: no overstriking for bold or underlined words.
  execute_process(COMMAND ${GROFF} -man -Tutf8 -P-cbou ${IN} OUTPUT_VARIABLE text
                  RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed OR errors)
    message(FATAL_ERROR "groff could not format ${IN}: ${errors}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
