# A packed viewer whose INITIALIZE uses the host's objects on the running viewer (its main window,
# its player, the program's folder, the display, a configuration object) and writes what it saw
# to a trace file; the movie-loaded handler traces the movie, and a timer closes the main window,
# which ends the viewer: the trace must hold the expected lines.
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
trace("appearance " + Application.Appearance + " " + (Application.Appearance == _Appearance_) + " " + $SMNORMAL);
SysInfo.logOff();
Application.onMovieLoaded = function(path) { trace("loaded " + path.substring(path.length - 12)); };
ticks = 0;
function closeSoon() {
  ticks = ticks + 1;
  if (ticks == 2) { Application.clearInterval(timer); trace("closing"); Application.traceToFile(); getMainWnd().close(); }
}
timer = Application.setInterval(closeSoon, 50);
true
]=])
execute_process(COMMAND ${SCRIPTC} -o ${WORK}/in/init.tpc ${WORK}/in/init.tps RESULT_VARIABLE compiled)
if(compiled)
  message(FATAL_ERROR "INITIALIZE does not compile")
endif()
# A 640 by 480 movie of ten frames beside the viewer.
execute_process(COMMAND printf "\\106\\127\\123\\006\\031\\000\\000\\000\\170\\000\\006\\100\\000\\000\\022\\300\\000\\000\\014\\012\\000\\100\\000\\000\\000"
  OUTPUT_FILE ${WORK}/folder/catalogo.swf)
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
set(expected "main true true 300\nplayer [object FlashPlayer] true\nexe true\ndisplay true\nmovies 1\nappearance [object Appearance] true 16\n")
string(FIND "${trace}" "loaded catalogo.swf\nclosing\n" ended)
if(ended LESS 0)
  message(FATAL_ERROR "the movie or the timer did not run:\n${trace}")
endif()
string(FIND "${trace}" "${expected}" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "the trace was:\n${trace}")
endif()
string(FIND "${trace}" "SysInfo.logOff is not available" refused)
if(refused LESS 0)
  message(FATAL_ERROR "no refusal in the trace:\n${trace}")
endif()
file(REMOVE_RECURSE ${WORK})
