// The start of the long-page benchmark's viewer: the browser at the place that GO2HTML gives
// it, a blank page first (the web engine starts), then the benchmark's long page. The
// milliseconds from asking for the long page until its title says "shown" (the page sets it
// once it has loaded and drawn a frame) go to the trace file that VIEWER_BENCH_TRACE names.
ie = createControl("Shell.Explorer.2", 42, 85, 765, 551);
desde = 0;
ie.activex.DocumentComplete = function (url) {
  if (desde == 0) {
    desde = new Date().getTime();
    ie.activex.Navigate2("files/long.htm");
  }
};
ie.activex.TitleChange = function (text) {
  if (text == "shown" && desde != 0) {
    Application.traceToFile(Shell.getEnvironmentVariable("VIEWER_BENCH_TRACE"));
    trace("shown ", new Date().getTime() - desde);
    Application.traceToFile();
  }
};
ie.activex.Navigate2("about:blank");
true;
