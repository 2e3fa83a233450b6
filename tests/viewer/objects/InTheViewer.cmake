# A packed viewer whose INITIALIZE uses the host's objects on the running viewer (its main window,
# its player, the program's folder, the display) and writes what it saw to a trace file, then
# declines to go on: the trace must hold the expected lines.
#   cmake -DSCRIPTC=... -DPACKER=... -DPROGRAM=... -DMANIFEST=... -DPLAYER=... -DWORK=... -P InTheViewer.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/in ${WORK}/folder ${WORK}/tmp ${WORK}/config)
file(WRITE ${WORK}/in/init.tps [=[
Application.traceToFile(getAppDir() + "trace.txt");
w = getMainWnd();
w.width = 300; w.height = 200; w.center();
trace("main " + (w.handle > 0) + " " + (w == getMainWnd()) + " " + w.width);
trace("player " + FlashPlayer + " " + (FlashPlayer.window.parent.handle == w.handle));
trace("exe " + (getExeName() == getAppDir() + "catalogo"));
trace("display " + (SysInfo.displaySetting.pelsWidth > 0));
trace("movies " + getMovies().length);
SysInfo.logOff();
Application.traceToFile();
false
]=])
execute_process(COMMAND ${SCRIPTC} -o ${WORK}/in/init.tpc ${WORK}/in/init.tps RESULT_VARIABLE compiled)
if(compiled)
  message(FATAL_ERROR "INITIALIZE does not compile")
endif()
file(WRITE ${WORK}/in/viewer.manifest
  "include ${MANIFEST}\nresource REELBOX FP ${PLAYER} packed\nresource TARPO INITIALIZE init.tpc packed\n")
execute_process(COMMAND ${PACKER} ${WORK}/in/viewer.manifest ${PROGRAM} ${WORK}/folder/catalogo RESULT_VARIABLE packed)
if(packed)
  message(FATAL_ERROR "the viewer could not be packed")
endif()
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{TMP} ${WORK}/tmp)
set(ENV{XDG_CONFIG_HOME} ${WORK}/config)
execute_process(COMMAND ${WORK}/folder/catalogo WORKING_DIRECTORY ${WORK}/folder TIMEOUT 60 RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "the viewer ended with ${status}")
endif()
file(READ ${WORK}/folder/trace.txt trace)
string(REPLACE "\r" "" trace "${trace}")
set(expected "main true true 300\nplayer [object FlashPlayer] true\nexe true\ndisplay true\nmovies 1\n")
string(FIND "${trace}" "${expected}" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "the trace was:\n${trace}")
endif()
string(FIND "${trace}" "SysInfo.logOff is not available" refused)
if(refused LESS 0)
  message(FATAL_ERROR "no refusal in the trace:\n${trace}")
endif()
file(REMOVE_RECURSE ${WORK})
