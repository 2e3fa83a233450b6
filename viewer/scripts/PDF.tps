// Opens the PDF attachment of the movie's "adjunto" in the viewer control that an earlier
// attachment created, or in a new PDF viewer control. The attachment is a path relative to the
// catalogue folder; one that leads out of it is refused.
archivo = FlashPlayer.getVariable("adjunto");
if (player == null) {
  player = createControl("PDF.PdfCtrl.5", 0, 0, 800, 500);
}
adjuntoRelativo = ("" + archivo).replace(new RegExp("\\\\", "g"), "/");
if (archivo == null || archivo == "") {
  player.activex.loadfile(archivo);
  player.window.show();
} else if (new RegExp("^/|^[A-Za-z]:|(^|/)\\.\\.(/|$)").test(adjuntoRelativo)) {
  trace("PDF: the attachment is outside the catalogue folder, not opened: " + archivo);
} else {
  player.activex.loadfile(getAppDir() + adjuntoRelativo);
  player.window.show();
}
