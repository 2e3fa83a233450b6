// INITIALIZE of a viewer that opens a video before its window shows.
player = createControl("MediaPlayer.MediaPlayer.1", 305, 85, 680, 365);
player.activex.Open(getAppDir() + "files/clip.ogv");
true;
