// Hides the browser and media windows.
ie.window.width = 0;
ie.window.height = 0;
mp.window.width = 0;
mp.window.height = 0;
