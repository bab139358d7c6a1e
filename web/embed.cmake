# Writes the playground page: the page's source with the converter's module put in its place,
# so that one file holds everything and opens from the file system as from any static host.
# Usage: cmake -DPAGE=index.html -DMODULE=mml2voz.js -DOUT=playground/index.html -P embed.cmake
file(READ "${PAGE}" page)
file(READ "${MODULE}" module)
string(FIND "${module}" "</script" closes)
if(NOT closes EQUAL -1)
  message(FATAL_ERROR "${MODULE} holds '</script', which would end the page's script early")
endif()
string(REPLACE "<!--converter-->" "<script>\n${module}\n</script>" page "${page}")
file(WRITE "${OUT}" "${page}")
