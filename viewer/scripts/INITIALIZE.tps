// Run by the viewer at start-up: the display as it was, the browser window's place inside the
// player window, the browser control (not yet placed), and the functions the other scripts call.
// Its result decides whether the viewer starts.

// Places the browser at its place in the player window.
function carga() {
  ie.window.left = izquierda;
  ie.window.top = arriba;
  ie.window.width = anchura;
  ie.window.height = altura;
}

// Opens the page or media file of the movie's "iURL" in the media control.
function abre() {
  var valor = FlashPlayer.getVariable("iURL");
  re = new RegExp("\\\\", "g");
  if (valor == null || valor == "") {
    url = valor;
    return;
  }
  url = ("" + valor).replace(re, "/");
  mp.window.left = izquierda;
  mp.window.top = arriba;
  mp.window.width = anchura;
  mp.window.height = altura;
  mp.activex.fileName = url;
}

// Places the media window once, and stops the timer that asked for it.
function tamano() {
  if (mp.window.width == 0) {
    mp.window.left = izquierda;
    mp.window.top = arriba;
    mp.window.width = anchura;
    mp.window.height = altura;
    controlAbierto = 1;
    Application.clearInterval(timer);
  }
}

ds = SysInfo.displaySetting;
arriba = 85;
izquierda = 42;
altura = 466;
anchura = 723;
ie = createControl("Shell.Explorer.2", 0, 0, 0, 0);
controlAbierto = 0;
true;
