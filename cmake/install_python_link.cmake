# Run at install time (cmake/install.cmake): the link from the installed
# Python package to the tree's library, relative so that the tree can be
# moved. KORVEL_LINK_PACKAGE_DIR is the package folder and
# KORVEL_LINK_LIBRARY the library's SONAME file, each relative to the
# prefix or absolute; DESTDIR, when set, is under both.
function(korvel_installed_path out path)
  if(NOT IS_ABSOLUTE "${path}")
    set(path "${CMAKE_INSTALL_PREFIX}/${path}")
  endif()
  cmake_path(NORMAL_PATH path)
  set(${out} "$ENV{DESTDIR}${path}" PARENT_SCOPE)
endfunction()

korvel_installed_path(package "${KORVEL_LINK_PACKAGE_DIR}")
korvel_installed_path(library "${KORVEL_LINK_LIBRARY}")
cmake_path(GET library FILENAME name)
file(RELATIVE_PATH target "${package}" "${library}")
message(STATUS "Installing: ${package}/${name} -> ${target}")
file(CREATE_LINK "${target}" "${package}/${name}" SYMBOLIC)
