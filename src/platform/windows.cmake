# 64-bit Windows' part of the build (the top-level CMakeLists.txt includes
# the file of the target's operating system; built with MinGW-w64,
# cmake/toolchains/x86_64-w64-mingw32.cmake): korvel.dll, whose exports are
# exports.def's five names, with libgcc, libstdc++ and winpthread linked in
# so that it imports only what every Windows 10 machine has (KERNEL32.dll and
# msvcrt.dll). There is no private heap: no exported call allocates, and no
# mimalloc 3 for Windows is at hand to bundle.
#
# Gives what src/platform/linux.cmake gives.
set(KORVEL_BUNDLE_MIMALLOC OFF)
set(korvel_os_parts)
set(korvel_os_sources)

# The install tree (and the zip, cmake/package.cmake): the licence and a
# README for a Windows developer at its top.
set(CMAKE_INSTALL_DOCDIR . CACHE PATH "Documentation folder of the install tree")
set(korvel_os_install_readme ${PROJECT_SOURCE_DIR}/cmake/README-windows.txt)

# A program finds the DLLs it links in its own folder: every program of the
# build goes beside korvel.dll.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# korvel.lib: the import library for other toolchains than MinGW's (MSVC's
# link.exe among them), made by the cross toolchain's dlltool from the same
# export list; MinGW's linker makes libkorvel.dll.a itself.
set(korvel_msvc_import_library ${PROJECT_BINARY_DIR}/korvel.lib)

function(korvel_os_internals target)
endfunction()

# The DLL: the export list, the runtimes linked statically, the image's
# hardening (address-space randomisation, above 4 GiB too, and no
# executable data).
function(korvel_os_library target)
  set(export_list ${PROJECT_SOURCE_DIR}/src/exports.def)
  target_sources(${target} PRIVATE ${export_list})
  target_link_options(${target} PRIVATE
    -static
    -Wl,--dynamicbase,--high-entropy-va,--nxcompat)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
    LINK_DEPENDS ${export_list}
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
    ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "korvel.lib is made by the toolchain's dlltool, and none was found (set CMAKE_DLLTOOL)")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} --machine i386:x86-64 --input-def ${export_list} --dllname korvel.dll
            --output-lib ${korvel_msvc_import_library}
    BYPRODUCTS ${korvel_msvc_import_library}
    VERBATIM)
endfunction()
