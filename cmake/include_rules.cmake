# Checks every #include "..." under SOURCE_DIR against the arrows of the layers:
#   cmake -DSOURCE_DIR=src -P cmake/include_rules.cmake
# A folder may include its own headers and those of the folders its rule names; anything
# else stops the build with the file, the line and the folders it may use.

cmake_minimum_required(VERSION 3.25)

# folder | the folders whose headers it may include
set(rules
  "pc|pc"
  "pc/sim|pc pc/sim"
  "pc/linux/pure|pc pc/linux/pure"
  "pc/linux/sys|pc/linux/sys"
  "pc/linux/terminal|pc pc/linux/pure pc/linux/sys pc/linux/terminal"
  "pc/linux/printers|pc pc/linux/pure pc/linux/sys pc/linux/printers"
  "pc/linux/sound|pc pc/linux/pure pc/linux/sys pc/linux/sound"
  "pc/linux|pc pc/linux pc/linux/pure pc/linux/sys pc/linux/terminal pc/linux/printers pc/linux/sound"
  "screen|pc screen"
  "printer|pc screen printer"
  "commands|pc screen printer commands"
  "app|pc screen printer commands app"
  # The entry point alone chooses the real PC.
  "app/main.cpp|pc screen printer commands app pc/linux pc/linux/pure")

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(wrong "")
foreach(source IN LISTS sources)
  get_filename_component(folder ${source} DIRECTORY)
  unset(allowed)
  foreach(rule IN LISTS rules)
    string(REPLACE "|" ";" parts "${rule}")
    list(GET parts 0 who)
    list(GET parts 1 may)
    if(who STREQUAL source OR (NOT DEFINED allowed AND who STREQUAL folder))
      string(REPLACE " " ";" allowed "${may}")
    endif()
  endforeach()
  if(NOT DEFINED allowed)
    string(APPEND wrong "src/${source}: the folder ${folder} has no rule in cmake/include_rules.cmake\n")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    get_filename_component(header_folder ${header} DIRECTORY)
    if(NOT header_folder IN_LIST allowed)
      string(REPLACE ";" ", " may "${allowed}")
      string(APPEND wrong "src/${source}: #include \"${header}\" goes against the layers (${folder} may include ${may})\n")
    endif()
  endforeach()
endforeach()

if(wrong)
  # Plain messages are not rewrapped, so each line names its file and header whole.
  message("${wrong}")
  message(FATAL_ERROR "an #include goes against the layers")
endif()
