// The start of the page benchmarks' viewer: the browser at the place that GO2HTML gives it, a
// blank page first (the web engine starts), then the benchmark's page (VIEWER_BENCH_PAGE, the
// long page unless told). The milliseconds from asking for the page until its title says
// "shown" (the page sets it once it has loaded and drawn a frame) go to the trace file that
// VIEWER_BENCH_TRACE names.
ie = createControl("Shell.Explorer.2", 42, 85, 765, 551);
desde = 0;
ie.activex.DocumentComplete = function (url) {
  if (desde == 0) {
    desde = new Date().getTime();
    pagina = Shell.getEnvironmentVariable("VIEWER_BENCH_PAGE");
    ie.activex.Navigate2(pagina ? pagina : "files/long.htm");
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
