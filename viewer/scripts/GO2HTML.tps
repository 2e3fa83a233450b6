// Places the browser and shows the page of the movie's "iURL" in it.
carga();
url = FlashPlayer.getVariable("iURL");
if (url != null && url != "") {
  ie.activex.Navigate2(url);
}
