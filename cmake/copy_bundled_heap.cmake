# cmake -DHEAP=FILE -DDIRECTORY=DIR -P copy_bundled_heap.cmake
#
# Copies FILE to DIR/libmimalloc.so.3 when it differs, with DIR rwxr-xr-x
# and the copy rw-r--r-- whatever the umask: the library refuses a bundled
# heap that anyone but its owner (or root) can write.
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(MAKE_DIRECTORY "${DIRECTORY}")
file(CHMOD "${DIRECTORY}" PERMISSIONS ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
file(COPY_FILE "${HEAP}" "${DIRECTORY}/libmimalloc.so.3" ONLY_IF_DIFFERENT)
file(CHMOD "${DIRECTORY}/libmimalloc.so.3" PERMISSIONS ${readable})
