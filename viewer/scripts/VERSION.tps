// Places the browser and shows the page of the movie's "iURL" with the media control's version
// appended to the address.
queVersion = mp.activex.productVersion;
carga();
url = FlashPlayer.getVariable("iURL");
if (url != null && url != "") {
  mpVersion = url + queVersion;
  ie.activex.Navigate2(mpVersion);
}
