// Puts the browser back at its place when it is shown.
elAncho = 800;
elAlto = 600;
if (ie.window.width != 0) {
  carga();
}
