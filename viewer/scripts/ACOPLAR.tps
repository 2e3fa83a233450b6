// Docks the browser window at its large place.
ie.window.left = 70;
ie.window.top = 120;
ie.window.width = 836;
ie.window.height = 600;
