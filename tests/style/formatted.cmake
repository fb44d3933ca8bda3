cmake_minimum_required(VERSION 3.25)

# Every C++ source of the project is laid out as .clang-format says:
#   cmake -DSOURCE_DIR=... -DCLANG_FORMAT=... -P formatted.cmake
# A file that is not names itself; `clang-format -i FILE` lays it out.
file(GLOB_RECURSE sources ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/tests/*.h
     ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/bench/*.cpp)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result ERROR_VARIABLE said)
if(NOT result EQUAL 0)
  message("${said}")
  message(FATAL_ERROR "a source is not laid out as .clang-format says: run clang-format -i on it")
endif()
