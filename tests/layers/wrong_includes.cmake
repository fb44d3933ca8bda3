# The include check on copies of src/ with one wrong include planted in each: every one must
# stop the build and name the file and the header; the tree as it is must pass.
#   cmake -DSOURCE_DIR=src -DRULES=cmake/include_rules.cmake -DWORK_DIR=... -P wrong_includes.cmake

cmake_minimum_required(VERSION 3.25)

# file that gets the include | the header it must not include ("..." unless written <...>)
set(cases
  "screen/panel.cpp|commands/menus.h"
  "screen/panel.cpp|pc/linux/terminal/terminal.h"
  "pc/video.cpp|screen/window.h"
  "app/program.cpp|pc/sim/sim_pc.h"
  "app/main.cpp|pc/sim/sim_pc.h"
  "app/main.cpp|screen/window.h"
  "app/program.cpp|pc/linux/linux_pc.h"
  "printer/chirp.cpp|commands/command.h"
  "pc/linux/terminal/renderer.cpp|pc/linux/printers/printer_transport.h"
  # A file that makes no system call: neither the system's headers nor a header of its room
  # that is not pure, while its room may include it.
  "pc/linux/terminal/key_decoder.cpp|pc/linux/terminal/terminal.h"
  "pc/linux/printers/cups_status.cpp|pc/linux/sys/unique_fd.h"
  "pc/linux/terminal/key_decoder.cpp|<unistd.h>"
  "pc/linux/sound/square_wave.h|<sys/ioctl.h>"
  "pc/linux/printers/cups_status.cpp|<cups/ipp.h>"
  "pc/linux/terminal/word_wrap.cpp|<thread>")

function(check tree expect_pass what)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${RULES}
                  RESULT_VARIABLE result ERROR_VARIABLE said OUTPUT_QUIET)
  if(expect_pass AND NOT result EQUAL 0)
    message(FATAL_ERROR "${what}: the check refused it:\n${said}")
  elseif(NOT expect_pass AND result EQUAL 0)
    message(FATAL_ERROR "${what}: the check let it through")
  endif()
  set(said "${said}" PARENT_SCOPE)
endfunction()

check(${SOURCE_DIR} TRUE "the tree as it is")

set(tree ${WORK_DIR}/src)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 header)
  file(REMOVE_RECURSE ${tree})
  file(COPY ${SOURCE_DIR}/ DESTINATION ${tree})
  if(NOT header MATCHES "^<")
    set(header "\"${header}\"")
  endif()
  file(APPEND ${tree}/${file} "#include ${header}\n")
  check(${tree} FALSE "${file} including ${header}")
  string(FIND "${said}" "src/${file}: #include ${header}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} including ${header}: the message does not name them:\n${said}")
  endif()
  message(STATUS "refused: ${file} -> ${header}")
endforeach()
file(REMOVE_RECURSE ${tree})
