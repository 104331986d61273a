# cmake -DCLASSES=JAR -DOUTPUT=JAR -DJAR_TOOL=jar -DSTAGE=DIR -DPLATFORM=FOLDER
#       -DLIBRARY=FILE -DJNI=FILE [-DHEAP=FILE] -P assemble_jar.cmake
#
# korvel.jar: the classes of CLASSES and the build's natives under
# natives/PLATFORM/, laid out as they lie beside each other on disk
# (libkorvel.so.1, libkorvel_jni.so, korvel/libmimalloc.so.3 when the heap
# is bundled), with natives/PLATFORM/SHA256SUMS (sha256sum's format) naming
# each file and its SHA-256. korvel.Korvel extracts the files listed there
# into a cache folder named for that listing's own SHA-256 and checks each
# file against it before loading it.
foreach(variable CLASSES OUTPUT JAR_TOOL STAGE PLATFORM LIBRARY JNI)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "assemble_jar.cmake: -D${variable}= is missing")
  endif()
endforeach()

set(folder "${STAGE}/natives/${PLATFORM}")
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${folder}")
set(files libkorvel.so.1 "${LIBRARY}" libkorvel_jni.so "${JNI}")
if(HEAP)
  file(MAKE_DIRECTORY "${folder}/korvel")
  list(APPEND files korvel/libmimalloc.so.3 "${HEAP}")
endif()

set(listing "")
while(files)
  list(POP_FRONT files name source)
  file(COPY_FILE "${source}" "${folder}/${name}")
  file(SHA256 "${folder}/${name}" digest)
  string(APPEND listing "${digest}  ${name}\n")
endwhile()
file(WRITE "${folder}/SHA256SUMS" "${listing}")

file(COPY_FILE "${CLASSES}" "${OUTPUT}.new")
execute_process(COMMAND "${JAR_TOOL}" --update --file "${OUTPUT}.new" -C "${STAGE}" natives
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}.new")
  message(FATAL_ERROR "assemble_jar.cmake: ${JAR_TOOL} --update failed (${status})")
endif()
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
