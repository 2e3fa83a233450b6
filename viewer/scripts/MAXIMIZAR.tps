// Switches the display to 800 by 600 at 32 bits per pixel.
DirectX.setDisplayMode(800, 600, 32);
