# ctest "install_layout": installs the build into a scratch prefix, as `make install` does, and checks
# that the program, its menu entry, its icon and every file of res/ land where a desktop finds them.
# cmake -DBUILD=<build folder> -DSOURCE=<source folder> -DPREFIX=<scratch prefix> -P CheckInstall.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()

set(wanted bin/brenko-trail-desk share/applications/brenko-trail-desk.desktop
           share/icons/hicolor/scalable/apps/brenko-trail-desk.svg)
file(GLOB_RECURSE resources RELATIVE ${SOURCE}/res ${SOURCE}/res/*)
list(LENGTH resources count)
if(count LESS 17)
  message(FATAL_ERROR "res/ holds only ${count} files")
endif()
foreach(file ${resources})
  list(APPEND wanted share/brenko-trail-desk/${file})
endforeach()
foreach(file ${wanted})
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
if(NOT IS_DIRECTORY ${PREFIX}/bin OR NOT EXISTS ${PREFIX}/bin/brenko-trail-desk)
  message(FATAL_ERROR "no program in bin/")
endif()
execute_process(COMMAND test -x ${PREFIX}/bin/brenko-trail-desk RESULT_VARIABLE notExecutable)
if(notExecutable)
  message(FATAL_ERROR "bin/brenko-trail-desk is not executable")
endif()

# The menu entry starts the installed program by name and names the installed icon.
file(STRINGS ${PREFIX}/share/applications/brenko-trail-desk.desktop entry)
foreach(line "[Desktop Entry]" "Type=Application" "Name=Brenko Trail Desk" "Exec=brenko-trail-desk"
             "Icon=brenko-trail-desk")
  list(FIND entry "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the menu entry lacks the line ${line}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
