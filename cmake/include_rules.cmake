# Checks every #include "..." under SOURCE_DIR against the arrows of the layers:
#   cmake -DSOURCE_DIR=src -P cmake/include_rules.cmake
# A folder may include its own headers and those of the folders its rule names; anything
# else stops the build with the file, the line and the folders it may use. "pure" in a rule
# stands for the files that make no system call (cmake/pure_files.cmake): they follow the rule
# "pure" whatever their folder, and may include no system header besides.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/pure_files.cmake)

# folder | the folders whose headers it may include
set(rules
  "pc|pc"
  "pc/sim|pc pc/sim"
  "pure|pc pure"
  "pc/linux/sys|pc/linux/sys"
  "pc/linux/terminal|pc pure pc/linux/sys pc/linux/terminal"
  "pc/linux/printers|pc pure pc/linux/sys pc/linux/printers"
  "pc/linux/sound|pc pure pc/linux/sys pc/linux/sound"
  "pc/linux|pc pc/linux pure pc/linux/sys pc/linux/terminal pc/linux/printers pc/linux/sound"
  "screen|pc screen"
  "printer|pc screen printer"
  "commands|pc screen printer commands"
  "app|pc screen printer commands app"
  # The entry point alone chooses the real PC.
  "app/main.cpp|app pc pc/linux pc/linux/printers pc/linux/sound pc/linux/sys pc/linux/terminal")

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
# The system headers a pure file may not include: those of C and POSIX and of the libraries
# (unistd.h, sys/..., fcntl.h, poll.h, dlfcn.h, alsa/..., cups/..., term.h: every <....h>),
# and the C++ headers that reach the system.
set(system_header "[.]h$|^(thread|fstream|filesystem|iostream|csignal|future)$")

set(wrong "")
foreach(source IN LISTS sources)
  get_filename_component(folder ${source} DIRECTORY)
  string(REGEX REPLACE "[.](h|cpp)$" "" stem ${source})
  if(stem IN_LIST zok_pure_files)
    set(folder pure)
  endif()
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
    string(REGEX REPLACE "[.]h$" "" header_stem ${header})
    if(header_stem IN_LIST zok_pure_files AND "pure" IN_LIST allowed)
      continue()
    endif()
    if(NOT header_folder IN_LIST allowed)
      string(REPLACE ";" ", " may "${allowed}")
      string(APPEND wrong "src/${source}: #include \"${header}\" goes against the layers (${folder} may include ${may})\n")
    endif()
  endforeach()
  if(folder STREQUAL "pure")
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*" "\\1" header "${line}")
      if(header MATCHES "${system_header}")
        string(APPEND wrong "src/${source}: #include <${header}> is a system header, and the file makes no system call (cmake/pure_files.cmake)\n")
      endif()
    endforeach()
  endif()
endforeach()

if(wrong)
  # Plain messages are not rewrapped, so each line names its file and header whole.
  message("${wrong}")
  message(FATAL_ERROR "an #include goes against the layers")
endif()
