# Runs the resource generator on small lists and checks that bad lists stop it with a clear
# message and good ones give a table. Invoked as: cmake -DGENERATOR=<embed_resources.cmake>
# -DWORK=<scratch dir> -P embed_check.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/files)
file(WRITE ${WORK}/files/a.bin "abc")
file(WRITE ${WORK}/files/b.bin "defg")

function(expect name content expected_rc expected_text)
  file(WRITE ${WORK}/${name}.list "${content}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DOUT=${WORK}/out-${name} -DBASE=${WORK}
                          -DLISTS=${WORK}/${name}.list -P ${GENERATOR}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
  if(expected_rc EQUAL 0 AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: generator failed: ${err}")
  endif()
  if(NOT expected_rc EQUAL 0 AND rc EQUAL 0)
    message(FATAL_ERROR "${name}: generator accepted a bad list")
  endif()
  if(NOT "${err}${out}" MATCHES "${expected_text}")
    message(FATAL_ERROR "${name}: message does not match '${expected_text}':\n${err}")
  endif()
endfunction()

expect(good "# comment\n\nALPHA  RCDATA  files/a.bin\n  beta\tRCDATA\tfiles/b.bin  \n" 0 "")
file(READ ${WORK}/out-good/embedded_resources.s asm)
file(READ ${WORK}/out-good/embedded_table.cpp table)
if(NOT asm MATCHES "incbin \"${WORK}/files/a.bin\"" OR NOT asm MATCHES "incbin \"${WORK}/files/b.bin\"")
  message(FATAL_ERROR "good: missing .incbin lines:\n${asm}")
endif()
if(NOT table MATCHES "\"ALPHA\"" OR NOT table MATCHES "\"BETA\"" OR NOT table MATCHES "kCount = 2;")
  message(FATAL_ERROR "good: table lacks its entries:\n${table}")
endif()

expect(missing "GONE RCDATA files/nothere.bin\n" 1 "missing.list:1: file 'files/nothere.bin' of resource GONE does not exist")
expect(folder "DIR RCDATA files\n" 1 "folder.list:1: file 'files' of resource DIR does not exist")
expect(twice "ALPHA RCDATA files/a.bin\n\nalpha RCDATA files/b.bin\n" 1 "twice.list:3: resource alpha is listed twice")
expect(type "ALPHA BITMAP files/a.bin\n" 1 "type.list:1: resource ALPHA has type 'BITMAP'")
expect(short "ALPHA files/a.bin\n" 1 "short.list:1: expected 'NAME RCDATA path'")
message(STATUS "resource generator checks passed")
