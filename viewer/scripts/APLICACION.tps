// Opens the attachment of the movie's "adjunto" with the program registered for its type. The
// attachment is a path relative to the catalogue folder; one that leads out of it is refused.
archivo = FlashPlayer.getVariable("adjunto");
path = getAppDir() + archivo;
re = new RegExp("\\\\", "g");
// Only the attachment's own name takes the backslash as a separator: the folder's name stays as it is.
path_aux = getAppDir() + ("" + archivo).replace(re, "/");
if (archivo != null && archivo != "") {
  adjuntoRelativo = ("" + archivo).replace(re, "/");
  if (new RegExp("^/|^[A-Za-z]:|(^|/)\\.\\.(/|$)").test(adjuntoRelativo)) {
    trace("APLICACION: the attachment is outside the catalogue folder, not opened: " + archivo);
  } else {
    Shell.open(path_aux);
  }
}
