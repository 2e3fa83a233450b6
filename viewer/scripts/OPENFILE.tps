// Opens the attachment of the movie's "adjunto" in the viewer control that an earlier attachment
// created, or in a new media player control. The attachment is a path relative to the catalogue
// folder; one that leads out of it is refused.
archivo = FlashPlayer.getVariable("adjunto");
if (player == null) {
  player = createControl("MediaPlayer.MediaPlayer.1", 305, 85, 680, 365);
  player.activex.ShowControls = false;
}
adjuntoRelativo = ("" + archivo).replace(new RegExp("\\\\", "g"), "/");
if (archivo == null || archivo == "") {
  player.activex.Open(archivo);
  player.window.show();
} else if (new RegExp("^/|^[A-Za-z]:|(^|/)\\.\\.(/|$)").test(adjuntoRelativo)) {
  trace("OPENFILE: the attachment is outside the catalogue folder, not opened: " + archivo);
} else {
  player.activex.Open(getAppDir() + adjuntoRelativo);
  player.window.show();
}
