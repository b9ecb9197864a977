# CPack runs this over the staged Debian package before packing it, to give it Debian's layout
# where that differs from cmake --install's:
# - a game's program is in /usr/games (it still finds its data in ../share/dravex), and the
#   desktop entry starts it by that path, as root's PATH has no /usr/games;
# - the game's fonts are links to those of fonts-liberation, which the package depends on,
#   rather than a second copy of them.
set(usr ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})

file(MAKE_DIRECTORY ${usr}/games)
file(RENAME ${usr}/bin/dravex ${usr}/games/dravex)
file(GLOB left ${usr}/bin/*)
if(NOT left)
  file(REMOVE_RECURSE ${usr}/bin)
endif()
set(desktop ${usr}/share/applications/io.github.dravex.Dravex.desktop)
file(READ ${desktop} entry)
string(REPLACE "\nExec=dravex\n" "\nExec=${CPACK_PACKAGING_INSTALL_PREFIX}/games/dravex\n" packaged "${entry}")
if(packaged STREQUAL entry)
  message(FATAL_ERROR "${desktop}: no \"Exec=dravex\" line to point at /usr/games")
endif()
file(WRITE ${desktop} "${packaged}")

set(system_fonts ${CPACK_PACKAGING_INSTALL_PREFIX}/share/fonts/truetype/liberation)
file(GLOB fonts ${usr}/share/dravex/Fonts/*.ttf)
if(NOT fonts)
  message(FATAL_ERROR "no fonts in ${usr}/share/dravex/Fonts")
endif()
foreach(font ${fonts})
  get_filename_component(name ${font} NAME)
  if(NOT EXISTS ${system_fonts}/${name})
    message(FATAL_ERROR "${system_fonts}/${name} not found: fonts-liberation has no ${name}")
  endif()
  file(REMOVE ${font})
  # Relative, as Debian keeps links inside /usr.
  file(CREATE_LINK ../../fonts/truetype/liberation/${name} ${font} SYMBOLIC)
endforeach()
